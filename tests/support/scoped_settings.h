#ifndef LUMIVEX_TESTS_SUPPORT_SCOPED_SETTINGS_H
#define LUMIVEX_TESTS_SUPPORT_SCOPED_SETTINGS_H

#include <string>

#include "base/seams_for_testing.h"

namespace quendra::drovik::lumivex::test {

// The settings document for the object's lifetime, then the one before it
// again (base::seams::ScopedSettingsDocument); a text that is no JSON fails
// the test.
class ScopedSettings : public base::seams::ScopedSettingsDocument {
public:
    explicit ScopedSettings(const std::string& json);
};

}  // namespace quendra::drovik::lumivex::test

#endif
