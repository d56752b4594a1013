/*
 * Exercises the text helpers of base::util: splitting, replacing, URL and hex coding, copying into
 * C buffers, conversion between UTF-8 and GBK, and bounded integer parsing. Most tests run a table
 * of inputs with exact expected outputs, with edge cases such as empty, null, cut-off and
 * out-of-range input beside the ordinary ones.
 */
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/seams_for_testing.h"
#include "base/util.h"
#include "support/log_capture.h"

namespace quendra::drovik::lumivex::test {

TEST(UtilStrings, SplitReplaceAndSpecialCharacters) {
    // Empty parts are dropped, whether they come from a leading, doubled or trailing separator.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), base::util::split_string("/a//b/", '/'));
    EXPECT_EQ((std::vector<std::string>{"a"}), base::util::split_string("||a||", '|'));
    EXPECT_TRUE(base::util::split_string("", '|').empty());

    std::string text = "a#b#c";
    base::util::string_replace(text, "#", " OR ");
    EXPECT_EQ("a OR b OR c", text);
    text = "aaa";
    // The replacement contains the searched text. The search has to go on behind what was
    // inserted, or it would never end; three letters become exactly six.
    base::util::string_replace(text, "a", "aa");
    EXPECT_EQ("aaaaaa", text);
    text = "{\"k\":\"v\"}";
    base::util::string_replace(text, "\"", "");
    EXPECT_EQ("{k:v}", text);
    // An empty or null search text matches nothing and leaves the string as it is.
    base::util::string_replace(text, "", "x");
    base::util::string_replace(text, nullptr, "x");
    EXPECT_EQ("{k:v}", text);

    EXPECT_TRUE(base::util::has_special_character("/tmp/x/a:b"));
    EXPECT_FALSE(base::util::has_special_character("/tmp/x/ab"));
    EXPECT_TRUE(base::util::has_special_character("/tmp/a?b/c"));
    EXPECT_FALSE(base::util::has_special_character(""));

    // Lowercases ASCII letters alone: the two bytes of the non-ASCII capital stay unchanged.
    EXPECT_EQ("abc\xc3\x84z", base::util::to_lower_utf8("AbC\xc3\x84Z"));
}

TEST(UtilStrings, FileNames) {
    struct Row {
        const char* path;
        const char* name;
    };
    // Only the forward slash separates: a path ending in one has an empty name, and a backslash is
    // part of the name.
    const std::vector<Row> rows = {
        {"/photos/2023/IMG_0001.JPG", "IMG_0001.JPG"},
        {"IMG_0001.JPG", "IMG_0001.JPG"},
        {"/photos/2023/", ""},
        {"/", ""},
        {"", ""},
        {"dir\\name.txt", "dir\\name.txt"},
        {"/a/.hidden", ".hidden"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(row.name, base::util::get_file_name(row.path));
    }
}

TEST(UtilStrings, UrlEncodeAndDecode) {
    // ASCII letters and digits stay as they are; other bytes become % and two lowercase hex
    // digits. A lead byte also pulls the byte after it into the escaped form, as 82 42 gives
    // %82%42 though B alone would stay plain. The rows with 0x41 show that A is not pulled along.
    struct Case {
        std::string in, out;
    } encode[] = {
        {"", ""},
        {"a b-c", "a%20b%2dc"},
        {"\xb0\x41", "%b0A"},
        {"\xb0\x61", "%b0%61"},
        {"\xb0", "%b0"},
        // Lead bytes are 0x82..0xFD: 0x81 and 0xFE take nothing along.
        {"\x81\x41", "%81A"},
        {"\x81\x42", "%81B"},
        {"\x82\x41", "%82A"},
        {"\x82\x42", "%82%42"},
        {"\xfd\x41", "%fdA"},
        {"\xfd\x42", "%fd%42"},
        {"\xfe\x41", "%feA"},
        {"\xfe\x42", "%feB"},
        {"ab\xfd", "ab%fd"},
        {"AZaz09._~", "AZaz09%2e%5f%7e"},
        {"\xe5\xbc\xa0", "%e5%bc%a0"},
    };
    for (const auto& c : encode) {
        EXPECT_EQ(c.out, base::util::url_encode(c.in)) << c.in;
    }
    // Hex digits of either case are decoded and + becomes a space. A % without two hex digits
    // after it is kept as it stands.
    struct Case decode[] = {
        {"%2D%2d+x", "--" " x"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz", "%zz"},
        {"a%20b%2dc", "a b-c"},
    };
    for (const auto& c : decode) {
        EXPECT_EQ(c.out, base::util::url_decode(c.in)) << c.in;
    }
    EXPECT_EQ(10, base::util::from_hex('a'));
    EXPECT_EQ(15, base::util::from_hex('F'));
}

TEST(UtilStrings, HexCopyFieldsAndMin) {
    unsigned char bytes[] = {0x00, 0xab, 0x7f};
    EXPECT_EQ("00ab7f", base::util::bin_to_str(bytes, 3));
    EXPECT_EQ("", base::util::bin_to_str(nullptr, 3));
    EXPECT_EQ("00ab7f", base::util::to_lower_hex_string(reinterpret_cast<const char*>(bytes), 3));

    // The copy is allocated with new[] and belongs to the caller, who must release it with
    // delete[]. The length leaves out the terminating NUL.
    char* copy = nullptr;
    int len = -1;
    EXPECT_EQ(0, base::util::string_cpy("hello", &copy, &len));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(5, len);
    EXPECT_STREQ("hello", copy);
    delete[] copy;
    EXPECT_EQ(7, base::util::string_cpy("hello", nullptr, &len));
    // An empty source succeeds even without a destination and sets the length to 0, unlike the
    // call before it, which returns 7.
    EXPECT_EQ(0, base::util::string_cpy("", nullptr, &len));
    EXPECT_EQ(0, len);

    std::string list;
    bool first = true;
    // The first mask must contain the bit in the second for the name to be added: 0x1 lacks 0x2,
    // so nothing is written and the flag stays set. That is why "fid" gets no comma in front and
    // "md5" does.
    base::util::append_query_field(list, 0x1, 0x2, "skipped", &first);
    base::util::append_query_field(list, 0x3, 0x1, "fid", &first);
    base::util::append_query_field(list, 0x3, 0x2, "md5", &first);
    EXPECT_EQ("fid, md5", list);

    EXPECT_EQ(-3, base::util::get_min(-3, 4));
}

TEST(UtilStrings, SystemEncodingConversionOnlyForGbk) {
    const std::string utf8 = "\xe4\xb8\xad";  // U+4E2D
    const std::string gbk = "\xd6\xd0";
    {
        // Kept in its own scope so that this override ends before the GBK one begins.
        base::seams::ScopedSystemEncoding plain("UTF-8");
        EXPECT_EQ(utf8, base::util::convert_to_system_encoding(utf8));
    }
    base::seams::ScopedSystemEncoding code_page("GBK");
    EXPECT_EQ(gbk, base::util::convert_to_system_encoding(utf8));
    EXPECT_EQ(utf8, base::util::convert_from_system_encoding(gbk));
}

TEST(UtilStrings, DecimalIntegersWithinBounds) {
    struct Case {
        const char* text;
        long long low, high;
        bool ok;
        long long value;
    };
    // Both bounds are inclusive, as the two extreme values show, and one step beyond them is
    // refused without wrapping round. A sign needs digits after it; spaces, fractions, exponents
    // and hex prefixes are refused.
    const Case cases[] = {
        {"0", 0, 10, true, 0},
        {"-12", -100, 100, true, -12},
        {"+12", -100, 100, true, 12},
        {"9223372036854775807", LLONG_MIN, LLONG_MAX, true, LLONG_MAX},
        {"-9223372036854775808", LLONG_MIN, LLONG_MAX, true, LLONG_MIN},
        {"9223372036854775808", LLONG_MIN, LLONG_MAX, false, 0},
        {"-9223372036854775809", LLONG_MIN, LLONG_MAX, false, 0},
        {"101", -100, 100, false, 0},
        {"", 0, 10, false, 0},
        {"-", -10, 10, false, 0},
        {"1.5", 0, 10, false, 0},
        {"1e3", 0, 10000, false, 0},
        {" 1", 0, 10, false, 0},
        {"0x1", 0, 10, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A marker value: a refused text must leave the output at 77, so the 0 in the failing rows
        // is never compared.
        long long out = 77;
        EXPECT_EQ(c.ok, base::util::parse_decimal_integer(c.text, 0, std::string(c.text).size(), c.low, c.high, out));
        EXPECT_EQ(c.ok ? c.value : 77, out);
    }
    // Only the given range is read, and an end past the text is cut to it.
    long long out = 0;
    // The end index is exclusive: positions 2 and 3 of "ab42cd" are read, giving 42.
    EXPECT_TRUE(base::util::parse_decimal_integer("ab42cd", 2, 4, 0, 100, out));
    EXPECT_EQ(42, out);
    EXPECT_TRUE(base::util::parse_decimal_integer("42", 0, 99, 0, 100, out));
}

}  // namespace quendra::drovik::lumivex::test
