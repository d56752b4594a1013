/*
 * Nests scoped overrides for settings, clock, encoding, random draws and resource directory, and
 * reads the value in force after each step. The inner braces matter: an override ends when its
 * object is destroyed, so each closing brace is the moment at which the former value must be back.
 */
#include <chrono>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "base/seams_for_testing.h"
#include "support/scoped_env.h"

namespace quendra::drovik::lumivex::test {

// Every scoped form puts back what was there before it, nested ones included.
TEST(Seams, ScopedFormsPutBackWhatWasThere) {
    // Set before the first lookup, so that the environment names no settings file that could
    // answer for "s" and "k" in place of the documents below.
    ScopedEnv no_file("LUMIVEX_SETTINGS", nullptr);
    auto value = [] { return base::seams::settings_value("s", "k").value_or("none"); };
    {
        base::seams::ScopedSettingsDocument outer(R"({"s":{"k":"outer"}})");
        ASSERT_TRUE(outer.ok());
        {
            base::seams::ScopedSettingsDocument inner(R"({"s":{"k":"inner"}})");
            EXPECT_EQ("inner", value());
            // A scope without a document hides the one around it instead of letting "inner" show
            // through. It is declared after inner and so is destroyed first.
            base::seams::ScopedSettingsDocument none;
            EXPECT_EQ("none", value());
        }
        EXPECT_EQ("outer", value());
        // A document that cannot be parsed takes no effect: ok() turns false and the outer one
        // stays in force.
        base::seams::ScopedSettingsDocument unreadable("{not json");
        EXPECT_FALSE(unreadable.ok());
        EXPECT_EQ("outer", value());
        // The settings file is read by the one JSON reader, nesting limit included.
        base::seams::ScopedSettingsDocument too_deep("{\"s\":" + std::string(100, '[') + std::string(100, ']') + "}");
        EXPECT_FALSE(too_deep.ok());
        EXPECT_EQ("outer", value());
    }
    EXPECT_EQ("none", value());

    {
        base::seams::ScopedClockOffset clock;
        clock.advance(std::chrono::hours(1));
        {
            base::seams::ScopedClockOffset more;
            more.advance(std::chrono::hours(1));
            // Offsets add up instead of replacing each other: one hour outside and one inside give
            // two, and leaving the inner scope takes off just its own hour.
            EXPECT_EQ(std::chrono::hours(2), base::seams::clock_offset());
        }
        EXPECT_EQ(std::chrono::hours(1), base::seams::clock_offset());
    }
    EXPECT_EQ(std::chrono::milliseconds(0), base::seams::clock_offset());

    {
        base::seams::ScopedSystemEncoding gbk("GBK");
        {
            base::seams::ScopedSystemEncoding utf8("UTF-8");
            EXPECT_EQ("UTF-8", base::seams::system_encoding_override());
        }
        EXPECT_EQ("GBK", base::seams::system_encoding_override());
    }
    EXPECT_EQ("", base::seams::system_encoding_override());

    base::seams::seed_random_for_testing(7);
    const int32_t first_draw = base::seams::next_random();
    // Seeding with 7 again rewinds the generator, so its next real draw must equal first_draw.
    base::seams::seed_random_for_testing(7);
    {
        base::seams::ScopedRandomDraw outer(5);
        {
            base::seams::ScopedRandomDraw inner(9);
            EXPECT_EQ(9, base::seams::next_random());
        }
        EXPECT_EQ(5, base::seams::next_random());
        // Drawn twice because a chosen draw stays in force until its scope ends; one use does not
        // consume it.
        EXPECT_EQ(5, base::seams::next_random());
    }
    // The generator comes back where it was: the chosen draws took nothing from it.
    EXPECT_EQ(first_draw, base::seams::next_random());

    {
        base::seams::ScopedResourceDir outer("/opt/a");
        {
            base::seams::ScopedResourceDir inner("/opt/b");
            EXPECT_EQ("/opt/b", base::seams::resource_dir_override());
        }
        EXPECT_EQ("/opt/a", base::seams::resource_dir_override());
    }
    EXPECT_EQ("", base::seams::resource_dir_override());
}

}  // namespace quendra::drovik::lumivex::test
