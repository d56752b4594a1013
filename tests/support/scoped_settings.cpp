#include "support/scoped_settings.h"

#include <gtest/gtest.h>

namespace quendra::drovik::lumivex::test {

ScopedSettings::ScopedSettings(const std::string& json) : ScopedSettingsDocument(json) { EXPECT_TRUE(ok()) << json; }

}  // namespace quendra::drovik::lumivex::test
