/*
 * Pins how application settings are looked up by section and key in a JSON document installed for
 * the test. A lookup returns true and fills its output, or returns false and leaves the output
 * alone, which the tests show by setting the outputs beforehand. Writing, saving and the personal
 * store are expected to refuse.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/seams_for_testing.h"
#include "base/util.h"

namespace quendra::drovik::lumivex::test {

TEST(Settings, LookupAnswersFromTheDocumentOnly) {
    // Installs no document text, so the lookups that follow have nothing to find and the preset
    // values must survive.
    base::seams::ScopedSettingsDocument no_document;
    std::string text = "preset";
    int number = 13;
    long long big = 14;
    bool flag = true;
    EXPECT_FALSE(base::util::get_app_setting_value_by_key("application", "k", text));
    EXPECT_FALSE(base::util::get_app_setting_value_by_key("system_limit", "n", number));
    EXPECT_FALSE(base::util::get_app_setting_value_by_key("system_limit", "n", big));
    EXPECT_FALSE(base::util::get_app_setting_value_by_key("system_limit", "b", flag));
    EXPECT_EQ("preset", text);
    EXPECT_EQ(13, number);
    EXPECT_EQ(14, big);
    EXPECT_TRUE(flag);

    // Held by pointer so that it can be dropped in the middle of the test, before the last lookup.
    auto settings = std::make_unique<base::seams::ScopedSettingsDocument>(
        "{\"application\":{\"k\":\"v\",\"a.b\":\"dotted\"},"
        "\"system_limit\":{\"n\":42,\"big\":\"5000000000\",\"b\":\"false\",\"one\":\"1\",\"word\":\"many\"}}");
    ASSERT_TRUE(settings->ok());
    EXPECT_TRUE(base::util::get_app_setting_value_by_key("application", "k", text, true));
    EXPECT_EQ("v", text);
    // The dot belongs to the key. Taken as a path it would look for "b" inside "a" and find
    // nothing.
    EXPECT_TRUE(base::util::get_app_setting_value_by_key("application", "a.b", text));
    EXPECT_EQ("dotted", text);
    EXPECT_TRUE(base::util::get_app_setting_value_by_key("system_limit", "n", number));
    EXPECT_EQ(42, number);
    // A quoted number is accepted as well as a plain one. 5,000,000,000 is beyond a 32-bit int, so
    // the int overload must refuse the same key further down.
    EXPECT_TRUE(base::util::get_app_setting_value_by_key("system_limit", "big", big));
    EXPECT_EQ(5000000000LL, big);
    EXPECT_TRUE(base::util::get_app_setting_value_by_key("system_limit", "b", flag));
    EXPECT_FALSE(flag);
    // The flag is false from the lookup before, so true here can only come from reading "1".
    EXPECT_TRUE(base::util::get_app_setting_value_by_key("system_limit", "one", flag));
    EXPECT_TRUE(flag);

    // A value of the wrong kind, a missing key or section: no value.
    number = 7;
    // Reset to false, so that a failed lookup that still wrote true would be noticed.
    flag = false;
    EXPECT_FALSE(base::util::get_app_setting_value_by_key("system_limit", "word", number));
    EXPECT_FALSE(base::util::get_app_setting_value_by_key("system_limit", "big", number));
    EXPECT_FALSE(base::util::get_app_setting_value_by_key("system_limit", "word", flag));
    EXPECT_FALSE(base::util::get_app_setting_value_by_key("system_limit", "absent", number));
    EXPECT_FALSE(base::util::get_app_setting_value_by_key("url", "n", number));
    EXPECT_EQ(7, number);
    EXPECT_FALSE(flag);

    // Nothing is ever stored, and the personal store answers nothing.
    EXPECT_FALSE(base::util::set_app_setting_value_by_key("application", "k", "w"));
    EXPECT_FALSE(base::util::set_app_setting_value_by_key("GeneralSetting", "lumi_vex_file_list_sync_complete", true));
    EXPECT_FALSE(base::util::save_app_setting_data());
    // Reads the key again to show that the refused write left the document's value in place.
    EXPECT_TRUE(base::util::get_app_setting_value_by_key("application", "k", text));
    EXPECT_EQ("v", text);
    EXPECT_FALSE(base::util::get_personal_setting_value_by_key("application", "k", text));
    EXPECT_FALSE(base::util::set_personal_setting_value_by_key("application", "k", 1));
    EXPECT_FALSE(base::util::save_personal_setting_data());
    // Once the document is gone its values must go too: nothing may be kept from earlier lookups.
    settings.reset();
    EXPECT_FALSE(base::util::get_app_setting_value_by_key("application", "k", text));
}

// Pins fixed expectations: the safebox check holds even for an empty path, and the type checks
// answer false for ordinary .jpg and .mp4 names.
TEST(Settings, FileTypeAndSafeboxAnswers) {
    EXPECT_TRUE(base::util::is_belongs_to_safebox("/any/path"));
    EXPECT_TRUE(base::util::is_belongs_to_safebox(""));
    EXPECT_FALSE(base::util::is_image_type("a.jpg"));
    EXPECT_FALSE(base::util::is_video_type("a.mp4"));
}

}  // namespace quendra::drovik::lumivex::test
