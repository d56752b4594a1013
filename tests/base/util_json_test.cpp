/*
 * Pins how base::util writes property trees as JSON and reads them back. The writing tests compare
 * whole texts byte for byte, covering escapes, ill-formed UTF-8 and trees that JSON cannot
 * express. The reading tests cover unreadable and deeply nested input, and use a log capture to
 * see what is reported about it. The reader has two forms: one returns just a tree, the other a
 * success flag with an error text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/util.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/text.h"

namespace quendra::drovik::lumivex::test {

using boost::property_tree::ptree;

namespace {

// A property tree has no array type: children with empty keys stand for the elements, and the
// writer turns such a node into [...].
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
    // Nodes hold text, so the number comes out as the quoted string "1".
    one.put("a", 1);
    EXPECT_EQ("{\"a\":\"1\"}", base::util::convert_ptree_to_string(one));

    EXPECT_EQ("[\"x\",\"y\"]", base::util::convert_ptree_to_string(array_of({"x", "y"})));
    // An empty tree has neither keys nor elements to tell an object from an array; it is written
    // as an object.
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

// The escapes at the edges of a text and side by side, where the bytes
// between them are copied in runs.
TEST(UtilJson, StringsAreEscapedAnywhereInTheText) {
    // The expected texts include the enclosing quotes. 0x1F is escaped with uppercase hex digits,
    // 0x7F is passed through unchanged, and a lone 0xFF becomes U+FFFD without disturbing the
    // escape that follows it.
    const struct {
        std::string raw;
        const char* json;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"/", "\"\\/\""},
        {"\"a\"", "\"\\\"a\\\"\""},
        {"a\\", "\"a\\\\\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x00\x1f\x7f", 3), "\"\\u0000\\u001F\x7f\""},
        {"/Photos/IMG 1.jpg", "\"\\/Photos\\/IMG 1.jpg\""},
        {"\xe5\xbc\xa0/\xe4\xb8\x89", "\"\xe5\xbc\xa0\\/\xe4\xb8\x89\""},
        {"a\xff/b", "\"a\xef\xbf\xbd\\/b\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Starts with a character already in the string, to show that append_json_string adds to
        // its output and does not replace it.
        std::string out = "[";
        base::util::append_json_string(out, c.raw);
        EXPECT_EQ(std::string("[") + c.json, out);
        // The same text sent through the tree writer must be escaped identically, so the two paths
        // cannot drift apart.
        ptree tree;
        tree.put_value(c.raw);
        ptree object;
        object.push_back(std::make_pair("k", tree));
        EXPECT_EQ(std::string("{\"k\":") + c.json + "}", base::util::convert_ptree_to_string(object));
    }
}

TEST(UtilJson, TreeThatJsonCannotHoldGivesEmptyText) {
    ptree bad;
    bad.put("a", "value");
    // Node "a" now has both a value and a child. JSON has no form for that, and the writer answers
    // with empty text.
    bad.put("a.b", "child");
    EXPECT_EQ("", base::util::convert_ptree_to_string(bad));
    ptree root_value;
    // A bare value at the root is refused too, although the same value under a key would be
    // written.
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
    // Trees that cannot be written are left out together with their commas, wherever they stand:
    // first, between or last.
    EXPECT_EQ("[{\"a\":\"1\"},{\"b\":\"2\"}]", base::util::convert_vector_ptree_to_string({bad, a, bad, b, bad}));
    EXPECT_EQ("[]", base::util::convert_vector_ptree_to_string({bad, bad}));
}

TEST(UtilJson, ReadingTextBackAndUnreadableText) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();

    ptree tree = base::util::convert_string_to_ptree("{\"a\":{\"b\":\"c\"},\"n\":5,\"list\":[1,2]}");
    EXPECT_EQ("c", tree.get<std::string>("a.b"));
    // The number 5 is read back as text, like other values in the tree.
    EXPECT_EQ("5", tree.get<std::string>("n"));
    EXPECT_EQ(2u, tree.get_child("list").size());

    EXPECT_TRUE(base::util::convert_string_to_ptree("").empty());
    EXPECT_TRUE(base::util::convert_string_to_ptree("{bad secret-token-123").empty());

    ptree out;
    std::string error;
    // Empty text counts as success here and gives an empty tree; it is not treated as a parse
    // failure.
    EXPECT_TRUE(base::util::convert_string_to_ptree("", out, &error));
    EXPECT_FALSE(base::util::convert_string_to_ptree("[1,", out, &error));
    EXPECT_FALSE(error.empty());

    // Wait for the log line first: the check that the input's text is absent proves something only
    // once the failure has been logged.
    ASSERT_TRUE(capture.wait_for("convert_string_to_ptree parse data exception"));
    EXPECT_FALSE(capture.contains("secret-token-123"));
}

// Nesting deeper than the limit is refused before the recursive reader runs,
// however long the text: a 200,000-deep text would otherwise end the process
// on the reader's stack.
TEST(UtilJson, NestingDeeperThanTheLimitIsUnreadable) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    const int limit = base::util::kMaxJsonDepth;
    auto arrays = [](int depth, bool closed) {
        return std::string(depth, '[') + (closed ? std::string(depth, ']') : std::string());
    };
    // With depth 2 and closed set this gives {"k":{"k":1}}. Left unclosed, the text is also a
    // syntax error, yet the nesting must still be what is reported.
    auto objects = [](int depth, bool closed) {
        return repeated("{\"k\":", depth) + "1" + (closed ? std::string(depth, '}') : std::string());
    };
    // Depth counts what is open at one time. An object around limit - 1 arrays is exactly at the
    // limit, while limit arrays inside another array are one too deep. The 50,000 empty arrays
    // each close again before the next opens, so they add nothing. Brackets inside a string do not
    // count, and an escaped quote must not be taken for the string's end.
    const struct {
        const char* what;
        std::string text;
        bool readable;
    } cases[] = {
        {"arrays at the limit", arrays(limit, true), true},
        {"objects at the limit", objects(limit, true), true},
        {"arrays and objects mixed at the limit", "{\"a\":" + arrays(limit - 1, true) + "}", true},
        {"arrays one deeper", arrays(limit + 1, true), false},
        {"objects one deeper", objects(limit + 1, true), false},
        {"arrays 200,000 deep", arrays(200000, true), false},
        {"arrays 200,000 deep, unclosed", arrays(200000, false), false},
        {"objects 200,000 deep", objects(200000, true), false},
        {"objects 200,000 deep, unclosed", objects(200000, false), false},
        {"brackets inside strings do not nest", "{\"a\":\"" + arrays(5000, false) + "\"}", true},
        {"an escaped quote does not end the string", "[\"\\\"" + arrays(5000, false) + "\"]", true},
        {"deep arrays after a string", "[\"x\"," + arrays(limit, true) + "]", false},
        {"as many arrays side by side as wanted", "[" + repeated("[],", 50000) + arrays(limit - 1, true) + "]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ptree out;
        // Filled beforehand, so that the check for an empty tree shows a refused read clears the
        // output.
        out.put("left", "over");
        std::string error;
        EXPECT_EQ(c.readable, base::util::convert_string_to_ptree(c.text, out, &error));
        if (!c.readable) {
            EXPECT_TRUE(out.empty());
            // The message names 64 while the cases are built from kMaxJsonDepth; if the limit
            // changes, this text has to change with it.
            EXPECT_NE(std::string::npos, error.find("nested deeper than 64 levels")) << error;
        }
        // This form has no flag, so an empty tree is the sign of failure. That works here because
        // no readable case is itself an empty tree.
        EXPECT_EQ(c.readable, !base::util::convert_string_to_ptree(c.text).empty());
    }
    // The length 400000 belongs to the closed arrays: 200,000 opening and 200,000 closing
    // brackets.
    ASSERT_TRUE(capture.wait_for("convert_string_to_ptree parse data exception[length 400000][nested deeper"));
}

// A stored value need not be UTF-8; the text written from it always is.
TEST(UtilJson, IllFormedUtf8IsWrittenAsReplacementCharacters) {
    ptree row;
    // E9 announces two more bytes but a space follows, so it is replaced alone and the space is
    // kept. E6 BC A2 is a complete character and stays.
    row.put("server_filename", "caf\xE9 \xE6\xBC\xA2.jpg");
    // Keys are repaired like values. The value ends in F0 9F, a character cut off after two bytes,
    // which becomes one replacement and not two.
    row.put(ptree::path_type("\xC0name", '\0'), "\xF0\x9F\x98\x80\xF0\x9F");
    std::string text = base::util::convert_vector_ptree_to_string({row});
    EXPECT_EQ("[{\"server_filename\":\"caf\xEF\xBF\xBD \xE6\xBC\xA2.jpg\","
              "\"\xEF\xBF\xBDname\":\"\xF0\x9F\x98\x80\xEF\xBF\xBD\"}]",
              text);
    EXPECT_TRUE(base::util::is_valid_utf8(text));
    ptree back = base::util::convert_string_to_ptree(text);
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ("caf\xEF\xBF\xBD \xE6\xBC\xA2.jpg", back.front().second.get<std::string>("server_filename"));
}

TEST(UtilJson, PtreesToVectorAppendsChildren) {
    ptree tree = base::util::convert_string_to_ptree("[{\"a\":\"1\"},{\"a\":\"2\"}]");
    // Starts with one element, so three at the end means the two children were added behind it.
    std::vector<ptree> out(1);
    EXPECT_TRUE(base::util::convert_ptrees_to_vector(tree, out));
    ASSERT_EQ(3u, out.size());
    EXPECT_EQ("2", out[2].get<std::string>("a"));
}

}  // namespace quendra::drovik::lumivex::test
