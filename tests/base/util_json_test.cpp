#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/util.h"
#include "support/log_capture.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {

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
    EXPECT_EQ("{\"a\":\"1\"}", base::util::convert_ptree_to_string(one));

    EXPECT_EQ("[\"x\",\"y\"]", base::util::convert_ptree_to_string(array_of({"x", "y"})));
    EXPECT_EQ("{}", base::util::convert_ptree_to_string(ptree()));

    ptree nested;
    nested.put("search_type", 2);
    nested.add_child("list", array_of({"1", "2"}));
    nested.put("path", "/photos/2023");
    nested.put("name", "\xe5\xbc\xa0\xe4\xb8\x89 \"q\" \\ \n\t");
    EXPECT_EQ(
        "{\"search_type\":\"2\",\"list\":[\"1\",\"2\"],\"path\":\"\\/photos\\/2023\","
        "\"name\":\"\xe5\xbc\xa0\xe4\xb8\x89 \\\"q\\\" \\\\ \\n\\t\"}",
        base::util::convert_ptree_to_string(nested));

    ptree rows;
    ptree row;
    row.put("fid", "7");
    rows.push_back(std::make_pair("", row));
    rows.push_back(std::make_pair("", row));
    EXPECT_EQ("[{\"fid\":\"7\"},{\"fid\":\"7\"}]", base::util::convert_ptree_to_string(rows));

    ptree control;
    control.put("c", std::string("\x01", 1));
    EXPECT_EQ("{\"c\":\"\\u0001\"}", base::util::convert_ptree_to_string(control));
}

TEST(UtilJson, TreeThatJsonCannotHoldGivesEmptyText) {
    ptree bad;
    bad.put("a", "value");
    bad.put("a.b", "child");
    EXPECT_EQ("", base::util::convert_ptree_to_string(bad));
    ptree root_value;
    root_value.put_value("x");
    EXPECT_EQ("", base::util::convert_ptree_to_string(root_value));
}

TEST(UtilJson, VectorOfTrees) {
    ptree a, b, bad;
    a.put("a", "1");
    b.put("b", "2");
    bad.put_value("root value");
    EXPECT_EQ("[]", base::util::convert_vector_ptree_to_string({}));
    EXPECT_EQ("[{\"a\":\"1\"},{\"b\":\"2\"}]", base::util::convert_vector_ptree_to_string({a, b}));
    EXPECT_EQ("[{\"a\":\"1\"},{\"b\":\"2\"}]", base::util::convert_vector_ptree_to_string({bad, a, bad, b, bad}));
    EXPECT_EQ("[]", base::util::convert_vector_ptree_to_string({bad, bad}));
}

TEST(UtilJson, ReadingTextBackAndUnreadableText) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();

    ptree tree = base::util::convert_string_to_ptree("{\"a\":{\"b\":\"c\"},\"n\":5,\"list\":[1,2]}");
    EXPECT_EQ("c", tree.get<std::string>("a.b"));
    EXPECT_EQ("5", tree.get<std::string>("n"));
    EXPECT_EQ(2u, tree.get_child("list").size());

    EXPECT_TRUE(base::util::convert_string_to_ptree("").empty());
    EXPECT_TRUE(base::util::convert_string_to_ptree("{bad secret-token-123").empty());

    ptree out;
    std::string error;
    EXPECT_TRUE(base::util::convert_string_to_ptree("", out, &error));
    EXPECT_FALSE(base::util::convert_string_to_ptree("[1,", out, &error));
    EXPECT_FALSE(error.empty());

    ASSERT_TRUE(capture.wait_for("convert_string_to_ptree parse data exception"));
    EXPECT_FALSE(capture.contains("secret-token-123"));
}

TEST(UtilJson, PtreesToVectorAppendsChildren) {
    ptree tree = base::util::convert_string_to_ptree("[{\"a\":\"1\"},{\"a\":\"2\"}]");
    std::vector<ptree> out(1);
    EXPECT_TRUE(base::util::convert_ptrees_to_vector(tree, out));
    ASSERT_EQ(3u, out.size());
    EXPECT_EQ("2", out[2].get<std::string>("a"));
}

}  // namespace quendra::drovik::lumivex::test
