#ifndef LUMIVEX_TESTS_SUPPORT_SCOPED_SETTINGS_H
#define LUMIVEX_TESTS_SUPPORT_SCOPED_SETTINGS_H

#include <string>

namespace lumivex_test {

// Sets the settings document for the object's lifetime, then clears it.
class ScopedSettings {
public:
    explicit ScopedSettings(const std::string& json);
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;
};

}  // namespace lumivex_test

#endif
