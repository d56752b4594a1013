#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/util.h"

namespace quendra::drovik::lumivex::test {

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

}  // namespace

// Ill-formed sequences as Unicode counts them: one U+FFFD per maximal
// subpart, well-formed neighbours kept byte for byte.
TEST(UtilUtf8, IllFormedSequencesBecomeOneReplacementEach) {
    const struct {
        const char* what;
        std::string text;
        std::string valid;
    } cases[] = {
        {"ASCII and well-formed 2, 3 and 4 byte characters stay",
         "a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80z", "a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80z"},
        {"the largest scalar value stays", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"a lone continuation byte", "a\x80z", "a" + kReplacement + "z"},
        {"a Latin-1 byte", "caf\xE9", "caf" + kReplacement},
        {"a lead byte cut off at the end", "ab\xE6\xBC", "ab" + kReplacement},
        {"a lead byte cut off by ASCII", "\xE6\xBC" "a", kReplacement + "a"},
        {"an overlong two-byte form: each byte", "\xC0\xAF", kReplacement + kReplacement},
        {"an overlong three-byte form", "\xE0\x80\xAF", kReplacement + kReplacement + kReplacement},
        {"a surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
        {"bytes that never occur", "\xFE\xFF", kReplacement + kReplacement},
        {"a NUL byte is a character", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.valid, base::util::to_valid_utf8(c.text));
        EXPECT_EQ(c.valid == c.text, base::util::is_valid_utf8(c.text));
        EXPECT_TRUE(base::util::is_valid_utf8(base::util::to_valid_utf8(c.text)));
    }
}

// A text cut at a byte count ends before a character the cut went through,
// and keeps a character that ends exactly there.
TEST(UtilUtf8, CutLengthEndsOnACharacterBoundary) {
    const std::vector<std::string> characters = {"\xC3\xA9", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80"};
    for (const std::string& character : characters) {
        for (size_t prefix = 0; prefix < 4; ++prefix) {
            std::string text(prefix, 'x');
            while (text.size() < 40) {
                text += character;
            }
            for (size_t length = 20; length < 30; ++length) {
                SCOPED_TRACE(testing::Message() << character.size() << "-byte characters after " << prefix
                                                << " ASCII, cut at " << length);
                size_t kept = base::util::utf8_cut_length(text.data(), length);
                size_t whole = prefix + (length - prefix) / character.size() * character.size();
                EXPECT_EQ(whole, kept);
                EXPECT_TRUE(base::util::is_valid_utf8(text.substr(0, kept)));
            }
        }
    }
    EXPECT_EQ(5u, base::util::utf8_cut_length("abcde", 5));
    EXPECT_EQ(0u, base::util::utf8_cut_length("", 0));
    // Text that is no UTF-8 (a stray continuation run, a code page) is cut where it was.
    EXPECT_EQ(5u, base::util::utf8_cut_length("\x80\x80\x80\x80\x80", 5));
    EXPECT_EQ(3u, base::util::utf8_cut_length("ab\xFF", 3));
}

}  // namespace quendra::drovik::lumivex::test
