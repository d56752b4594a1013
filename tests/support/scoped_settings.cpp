#include "support/scoped_settings.h"

#include <gtest/gtest.h>

#include "base/seams.h"

namespace lumivex_test {

ScopedSettings::ScopedSettings(const std::string& json) {
    EXPECT_TRUE(quendra::drovik::base::seams::set_settings_document(json));
}

ScopedSettings::~ScopedSettings() { quendra::drovik::base::seams::clear_settings_document(); }

}  // namespace lumivex_test
