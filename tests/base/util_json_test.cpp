#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/seams.h"
#include "base/util.h"
#include "support/log_capture.h"

namespace util = quendra::drovik::base::util;
using boost::property_tree::ptree;

namespace {

ptree array_of(const std::vector<std::string>& values) {
    ptree array;
    for (const auto& v : values) {
        ptree item;
        item.put_value(v);
        array.push_back(std::make_pair("", item));
    }
    return array;
}

}  // namespace

TEST(UtilJson, GoldenTexts) {
    ptree one;
    one.put("a", 1);
    EXPECT_EQ("{\"a\":\"1\"}", util::convert_ptree_to_string(one));

    EXPECT_EQ("[\"x\",\"y\"]", util::convert_ptree_to_string(array_of({"x", "y"})));
    EXPECT_EQ("{}", util::convert_ptree_to_string(ptree()));

    ptree nested;
    nested.put("search_type", 2);
    nested.add_child("list", array_of({"1", "2"}));
    nested.put("path", "/photos/2023");
    nested.put("name", "\xe5\xbc\xa0\xe4\xb8\x89 \"q\" \\ \n\t");
    EXPECT_EQ("{\"search_type\":\"2\",\"list\":[\"1\",\"2\"],\"path\":\"\\/photos\\/2023\","
              "\"name\":\"\xe5\xbc\xa0\xe4\xb8\x89 \\\"q\\\" \\\\ \\n\\t\"}",
              util::convert_ptree_to_string(nested));

    ptree rows;
    ptree row;
    row.put("fid", "7");
    rows.push_back(std::make_pair("", row));
    rows.push_back(std::make_pair("", row));
    EXPECT_EQ("[{\"fid\":\"7\"},{\"fid\":\"7\"}]", util::convert_ptree_to_string(rows));

    ptree control;
    control.put("c", std::string("\x01", 1));
    EXPECT_EQ("{\"c\":\"\\u0001\"}", util::convert_ptree_to_string(control));
}

TEST(UtilJson, TreeThatJsonCannotHoldGivesEmptyText) {
    ptree bad;
    bad.put("a", "value");
    bad.put("a.b", "child");
    EXPECT_EQ("", util::convert_ptree_to_string(bad));
    ptree root_value;
    root_value.put_value("x");
    EXPECT_EQ("", util::convert_ptree_to_string(root_value));
}

TEST(UtilJson, VectorOfTrees) {
    ptree a, b, bad;
    a.put("a", "1");
    b.put("b", "2");
    bad.put_value("root value");
    EXPECT_EQ("[]", util::convert_vector_ptree_to_string({}));
    EXPECT_EQ("[{\"a\":\"1\"},{\"b\":\"2\"}]", util::convert_vector_ptree_to_string({a, b}));
    EXPECT_EQ("[{\"a\":\"1\"},{\"b\":\"2\"}]", util::convert_vector_ptree_to_string({bad, a, bad, b, bad}));
    EXPECT_EQ("[]", util::convert_vector_ptree_to_string({bad, bad}));
}

TEST(UtilJson, ReadingTextBackAndUnreadableText) {
    lumivex_test::QueuesRunning queues;
    lumivex_test::LogCapture capture;
    capture.install();

    ptree tree = util::convert_string_to_ptree("{\"a\":{\"b\":\"c\"},\"n\":5,\"list\":[1,2]}");
    EXPECT_EQ("c", tree.get<std::string>("a.b"));
    EXPECT_EQ("5", tree.get<std::string>("n"));
    EXPECT_EQ(2u, tree.get_child("list").size());

    EXPECT_TRUE(util::convert_string_to_ptree("").empty());
    EXPECT_TRUE(util::convert_string_to_ptree("{bad secret-token-123").empty());

    ptree out;
    std::string error;
    EXPECT_TRUE(util::convert_string_to_ptree("", out, &error));
    EXPECT_FALSE(util::convert_string_to_ptree("[1,", out, &error));
    EXPECT_FALSE(error.empty());

    ASSERT_TRUE(capture.wait_for("convert_string_to_ptree parse data exception"));
    EXPECT_FALSE(capture.contains("secret-token-123"));
}

TEST(UtilJson, PtreesToVectorAppendsChildren) {
    ptree tree = util::convert_string_to_ptree("[{\"a\":\"1\"},{\"a\":\"2\"}]");
    std::vector<ptree> out(1);
    EXPECT_TRUE(util::convert_ptrees_to_vector(tree, out));
    ASSERT_EQ(3u, out.size());
    EXPECT_EQ("2", out[2].get<std::string>("a"));
}

TEST(UtilStrings, SplitReplaceAndSpecialCharacters) {
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), util::split_string("/a//b/", '/'));
    EXPECT_EQ((std::vector<std::string>{"a"}), util::split_string("||a||", '|'));
    EXPECT_TRUE(util::split_string("", '|').empty());

    std::string text = "a#b#c";
    util::string_replace(text, "#", " OR ");
    EXPECT_EQ("a OR b OR c", text);
    text = "aaa";
    util::string_replace(text, "a", "aa");
    EXPECT_EQ("aaaaaa", text);
    text = "{\"k\":\"v\"}";
    util::string_replace(text, "\"", "");
    EXPECT_EQ("{k:v}", text);
    util::string_replace(text, "", "x");
    util::string_replace(text, nullptr, "x");
    EXPECT_EQ("{k:v}", text);

    EXPECT_TRUE(util::has_special_character("/tmp/x/a:b"));
    EXPECT_FALSE(util::has_special_character("/tmp/x/ab"));
    EXPECT_TRUE(util::has_special_character("/tmp/a?b/c"));
    EXPECT_FALSE(util::has_special_character(""));

    EXPECT_EQ("abc\xc3\x84z", util::to_lower_utf8("AbC\xc3\x84Z"));
}

TEST(UtilStrings, UrlEncodeAndDecode) {
    struct Case {
        std::string in, out;
    } encode[] = {
        {"", ""},
        {"a b-c", "a%20b%2dc"},
        {"\xb0\x41", "%b0A"},
        {"\xb0\x61", "%b0%61"},
        {"\xb0", "%b0"},
        {"AZaz09._~", "AZaz09%2e%5f%7e"},
        {"\xe5\xbc\xa0", "%e5%bc%a0"},
    };
    for (const auto& c : encode) {
        EXPECT_EQ(c.out, util::url_encode(c.in)) << c.in;
    }
    struct Case decode[] = {
        {"%2D%2d+x", "--" " x"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz", "%zz"},
        {"a%20b%2dc", "a b-c"},
    };
    for (const auto& c : decode) {
        EXPECT_EQ(c.out, util::url_decode(c.in)) << c.in;
    }
    EXPECT_EQ(10, util::from_hex('a'));
    EXPECT_EQ(15, util::from_hex('F'));
}

TEST(UtilStrings, HexCopyFieldsAndMin) {
    unsigned char bytes[] = {0x00, 0xab, 0x7f};
    EXPECT_EQ("00ab7f", util::bin_to_str(bytes, 3));
    EXPECT_EQ("", util::bin_to_str(nullptr, 3));
    EXPECT_EQ("00ab7f", util::to_lower_hex_string(reinterpret_cast<const char*>(bytes), 3));

    char* copy = nullptr;
    int len = -1;
    EXPECT_EQ(0, util::string_cpy("hello", &copy, &len));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(5, len);
    EXPECT_STREQ("hello", copy);
    delete[] copy;
    EXPECT_EQ(7, util::string_cpy("hello", nullptr, &len));
    EXPECT_EQ(0, util::string_cpy("", nullptr, &len));
    EXPECT_EQ(0, len);

    std::string list;
    bool first = true;
    util::append_query_field(list, 0x1, 0x2, "skipped", &first);
    util::append_query_field(list, 0x3, 0x1, "fid", &first);
    util::append_query_field(list, 0x3, 0x2, "md5", &first);
    EXPECT_EQ("fid, md5", list);

    EXPECT_EQ(-3, util::get_min(-3, 4));
}

TEST(UtilStrings, SystemEncodingConversionOnlyForGbk) {
    namespace seams = quendra::drovik::base::seams;
    const std::string utf8 = "\xe4\xb8\xad";  // U+4E2D
    const std::string gbk = "\xd6\xd0";
    seams::set_system_encoding_override("UTF-8");
    EXPECT_EQ(utf8, util::convert_to_system_encoding(utf8));
    seams::set_system_encoding_override("GBK");
    EXPECT_EQ(gbk, util::convert_to_system_encoding(utf8));
    EXPECT_EQ(utf8, util::convert_from_system_encoding(gbk));
    seams::set_system_encoding_override("");
}
