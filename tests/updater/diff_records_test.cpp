// The records the three diff processors make from server items: every key in
// the order the stores read them, the typed values, the defaults, and which
// items are skipped (logged, the record left empty).

#include <string>
#include <utility>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "base/util.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "updater/lumi_vex_diff_processor.h"
#include "updater/lumi_vex_gettags_processor.h"
#include "updater/lumi_vex_vector_diff_processor.h"

namespace quendra::drovik::lumivex::test {
namespace {

using boost::property_tree::ptree;
using filelist::LumiVexDiffProcessor;
using filelist::LumiVexGetTagsProcessor;
using filelist::LumiVexVectorDiffProcessor;

typedef std::vector<std::pair<std::string, std::string>> Values;

struct RecordCase {
    const char* name;
    std::string item;
    // Empty: the item is skipped, and the log line names `skipped_because`.
    Values values;
    const char* skipped_because;
};

class DiffRecordTest : public ::testing::Test {
protected:
    void SetUp() override { _capture.install(); }

    // Runs every case through `convert`; `source` opens the skip log line.
    template <typename Convert>
    void run(const std::vector<RecordCase>& cases, const std::string& source, Convert convert) {
        for (const RecordCase& c : cases) {
            SCOPED_TRACE(c.name);
            ptree item = base::util::convert_string_to_ptree(c.item);
            ASSERT_FALSE(item.empty() && c.item != "{}") << "the case's item does not read";
            ptree record;
            _capture.clear();
            const int code = convert(item, record);
            if (c.values.empty()) {
                EXPECT_EQ(1, code);
                EXPECT_TRUE(record.empty());
                ASSERT_TRUE(_capture.wait_for(source + " parse json error,msg:"));
                EXPECT_EQ(1u, _capture.count_containing(c.skipped_because));
                continue;
            }
            EXPECT_EQ(0, code);
            for (const auto& value : c.values) {
                EXPECT_EQ(value.second, record.get<std::string>(value.first, "<absent>")) << value.first;
            }
            drain_queues();
            EXPECT_EQ(0u, _capture.count_containing("parse json error"));
        }
    }

    QueuesRunning _queues;
    LogCapture _capture;
};

const char kPicturePrefix[] = "{\"fs_id\":7,\"category\":3,\"isdelete\":0,\"path\":\"/photos/a.jpg\"";

// The smallest accepted item with its date texts and some more keys.
std::string picture(const std::string& dates, const std::string& more = "") {
    return std::string(kPicturePrefix) + "," + dates + more + "}";
}

TEST_F(DiffRecordTest, PictureRecordHasItsTwentyNineKeysInOrder) {
    LumiVexDiffProcessor processor(1, {});
    struct Whole {
        const char* name;
        std::string item;
        std::string record;
    };
    const std::vector<Whole> cases = {
        {"the smallest item: defaults everywhere", picture("\"year\":\"2021\",\"month\":\"05\",\"day\":\"x\""),
         "{\"fid\":\"7\",\"file_category\":\"3\",\"deleted\":\"false\",\"year\":\"2021\",\"month\":\"5\","
         "\"day\":\"0\",\"action_type\":\"0\",\"duration\":\"0\",\"country\":\"\",\"province\":\"\","
         "\"district\":\"\",\"street\":\"\",\"latitude\":\"\",\"longitude\":\"\",\"date_taken\":\"0\","
         "\"ctime\":\"0\",\"mtime\":\"0\",\"resolution\":\"\",\"orientation\":\"\","
         "\"server_path\":\"\\/photos\\/a.jpg\",\"file_name\":\"\",\"file_md5\":\"\",\"file_size\":\"0\","
         "\"faceinfo\":\"\",\"city\":\"\",\"local_ctime\":\"0\",\"local_mtime\":\"0\",\"tags_tree\":\"\","
         "\"poi_tree\":\"\"}"},
        {"every key sent; unknown keys ignored",
         "{\"fs_id\":\"900000000001\",\"category\":3,\"isdelete\":1,\"path\":\"/p/b.heic\",\"parent_path\":\"/p\","
         "\"year\":2020,\"month\":12,\"day\":31,\"from_type\":\"2\",\"country\":\"C\",\"province\":\"P\","
         "\"city\":\"Ci\",\"district\":\"D\",\"street\":\"S\",\"latitude\":31.250000,\"longitude\":\"-121.5\","
         "\"date_taken\":1609372800,\"ctime\":11,\"mtime\":12,\"local_ctime\":13,\"local_mtime\":14,"
         "\"size\":2048,\"resolution\":\"4032*3024\",\"orientation\":\"6\",\"server_filename\":\"b.heic\","
         "\"md5\":\"0123abcd\",\"face_info\":\"f\",\"unknown\":\"dropped\","
         "\"tags\":[{\"tag_id\":5,\"tag_type\":1}],\"poi\":[{\"poi_name\":\"Park\",\"poi_distance\":3}]}",
         "{\"fid\":\"900000000001\",\"file_category\":\"3\",\"deleted\":\"true\",\"year\":\"2020\","
         "\"month\":\"12\",\"day\":\"31\",\"action_type\":\"2\",\"duration\":\"0\",\"country\":\"C\","
         "\"province\":\"P\",\"district\":\"D\",\"street\":\"S\",\"latitude\":\"31.250000\","
         "\"longitude\":\"-121.5\",\"date_taken\":\"1609372800\",\"ctime\":\"11\",\"mtime\":\"12\","
         "\"resolution\":\"4032*3024\",\"orientation\":\"6\",\"server_path\":\"\\/p\\/b.heic\","
         "\"file_name\":\"b.heic\",\"file_md5\":\"0123abcd\",\"file_size\":\"2048\",\"faceinfo\":\"f\","
         "\"city\":\"Ci\",\"local_ctime\":\"13\",\"local_mtime\":\"14\","
         "\"tags_tree\":[{\"tag_id\":\"5\",\"tag_type\":\"1\"}],"
         "\"poi_tree\":[{\"poi_name\":\"Park\",\"poi_distance\":\"3\"}]}"},
    };
    // The JSON writer escapes "/" as "\/".
    for (const Whole& c : cases) {
        SCOPED_TRACE(c.name);
        ptree record;
        ASSERT_EQ(0, processor.parse_ptree_to_filemeta(base::util::convert_string_to_ptree(c.item), record));
        EXPECT_EQ(29u, record.size());
        EXPECT_EQ(c.record, base::util::convert_ptree_to_string(record));
    }
}

TEST_F(DiffRecordTest, PictureItemsAcceptedOrSkipped) {
    const std::string dates = "\"year\":\"2021\",\"month\":\"05\",\"day\":\"09\"";
    const std::vector<RecordCase> cases = {
        {"year abc zeroes the whole date and the action; still accepted",
         picture("\"year\":\"abc\",\"month\":\"05\",\"day\":\"09\"", ",\"from_type\":\"1\""),
         {{"year", "0"}, {"month", "0"}, {"day", "0"}, {"action_type", "0"}, {"fid", "7"}},
         nullptr},
        {"a bad month keeps the year", picture("\"year\":\"2021\",\"month\":\"May\",\"day\":\"09\"", ",\"from_type\":\"1\""),
         {{"year", "2021"}, {"month", "0"}, {"day", "0"}, {"action_type", "0"}},
         nullptr},
        {"numbers end at the first non-digit, after blanks and a sign",
         picture("\"year\":\"2021-\",\"month\":\" +5x\",\"day\":\"-3\"", ",\"from_type\":\"4 kinds\""),
         {{"year", "2021"}, {"month", "5"}, {"day", "-3"}, {"action_type", "4"}},
         nullptr},
        {"a year beyond 32 bits ends the chain", picture("\"year\":\"99999999999\",\"month\":\"05\",\"day\":\"09\""),
         {{"year", "0"}, {"month", "0"}, {"day", "0"}},
         nullptr},
        {"no from_type: action 0, the date intact", picture(dates),
         {{"year", "2021"}, {"month", "5"}, {"day", "9"}, {"action_type", "0"}},
         nullptr},
        {"a date part sent as an object holds no number", picture("\"year\":{\"v\":1},\"month\":\"05\",\"day\":\"09\""),
         {{"year", "0"}, {"month", "0"}},
         nullptr},
        {"path wins over parent_path", picture(dates, ",\"parent_path\":\"/photos\""),
         {{"server_path", "/photos/a.jpg"}},
         nullptr},
        {"parent_path alone",
         "{\"fs_id\":7,\"category\":3,\"isdelete\":0,\"parent_path\":\"/photos\"," + dates + "}",
         {{"server_path", "/photos"}},
         nullptr},
        {"fs_id as a string of digits", "{\"fs_id\":\"42\",\"category\":3,\"isdelete\":0,\"path\":\"/a\"," + dates + "}",
         {{"fid", "42"}},
         nullptr},
        {"isdelete 2 is a deletion", "{\"fs_id\":7,\"category\":3,\"isdelete\":2,\"path\":\"/a\"," + dates + "}",
         {{"deleted", "true"}},
         nullptr},
        {"face_info as an object is empty text", picture(dates, ",\"face_info\":{\"faces\":[1]}"),
         {{"faceinfo", ""}},
         nullptr},
        {"a repeated key reads as its first",
         picture(dates, ",\"city\":\"Lyon\",\"size\":5,\"city\":\"Oslo\",\"size\":\"x\""),
         {{"city", "Lyon"}, {"file_size", "5"}},
         nullptr},
        {"neither path nor parent_path", "{\"fs_id\":7,\"category\":3,\"isdelete\":0," + dates + "}", {}, "parent_path"},
        {"no fs_id", "{\"category\":3,\"isdelete\":0,\"path\":\"/a\"," + dates + "}", {}, "fs_id"},
        {"no category", "{\"fs_id\":7,\"isdelete\":0,\"path\":\"/a\"," + dates + "}", {}, "category"},
        {"no isdelete", "{\"fs_id\":7,\"category\":3,\"path\":\"/a\"," + dates + "}", {}, "isdelete"},
        {"no day", std::string(kPicturePrefix) + ",\"year\":\"2021\",\"month\":\"05\"}", {}, "day"},
        {"isdelete as the boolean true", "{\"fs_id\":7,\"category\":3,\"isdelete\":true,\"path\":\"/a\"," + dates + "}",
         {}, "isdelete"},
        {"a fractional fs_id", "{\"fs_id\":7.5,\"category\":3,\"isdelete\":0,\"path\":\"/a\"," + dates + "}", {},
         "fs_id"},
        {"an empty size", picture(dates, ",\"size\":\"\""), {}, "size"},
        {"a category beyond 32 bits", "{\"fs_id\":7,\"category\":4294967296,\"isdelete\":0,\"path\":\"/a\"," + dates + "}",
         {}, "category"},
    };
    LumiVexDiffProcessor processor(1, {});
    run(cases, "LumiVexDiffProcessor",
        [&](const ptree& item, ptree& record) { return processor.parse_ptree_to_filemeta(item, record); });
}

TEST_F(DiffRecordTest, TagRecords) {
    LumiVexGetTagsProcessor processor(1, {});
    ptree record;
    ASSERT_EQ(0, processor.parse_ptree_to_filemeta(
                     base::util::convert_string_to_ptree(
                         "{\"tag_name\":\"Ann\",\"tag_id\":12,\"type\":3,\"is_show\":1,\"cover_fid\":5,"
                         "\"uk\":\"u1\",\"phone\":\"555\",\"relation\":\"self\",\"count\":4,\"extra\":0}"),
                     record));
    EXPECT_EQ("{\"tag_id\":\"12\",\"type\":\"3\",\"name\":\"Ann\",\"visible\":\"true\",\"cover_fid\":\"5\","
              "\"user_uk\":\"u1\",\"phone_num\":\"555\",\"relation_ship\":\"self\",\"avatar_fid\":\"5\","
              "\"face_count\":\"4\"}",
              base::util::convert_ptree_to_string(record));

    const std::vector<RecordCase> cases = {
        {"an empty item takes every default", "{}",
         {{"tag_id", "0"}, {"type", "0"}, {"name", ""}, {"visible", "false"}, {"cover_fid", "0"},
          {"avatar_fid", "0"}, {"face_count", "0"}, {"user_uk", ""}},
         nullptr},
        {"cover_fs_id wins over cover_fid", "{\"cover_fid\":5,\"cover_fs_id\":9}",
         {{"cover_fid", "9"}, {"avatar_fid", "9"}},
         nullptr},
        {"cover_fs_id alone", "{\"cover_fs_id\":\"9\"}", {{"cover_fid", "9"}, {"avatar_fid", "9"}}, nullptr},
        {"is_show as text", "{\"is_show\":\"true\"}", {{"visible", "true"}}, nullptr},
        {"an invalid cover_fid skips even beside a good cover_fs_id", "{\"cover_fid\":\"abc\",\"cover_fs_id\":9}", {},
         "cover_fid"},
        {"is_show holding yes", "{\"tag_id\":1,\"is_show\":\"yes\"}", {}, "is_show"},
        {"a tag_id that is no integer", "{\"tag_id\":\"\"}", {}, "tag_id"},
        {"a count beyond 32 bits", "{\"count\":3000000000}", {}, "count"},
    };
    run(cases, "LumiVexGetTagsProcessor",
        [&](const ptree& item, ptree& record) { return processor.parse_ptree_to_filemeta(item, record); });
}

TEST_F(DiffRecordTest, VectorRecords) {
    LumiVexVectorDiffProcessor processor(1, {});
    ptree record;
    ASSERT_EQ(0, processor.parse_ptree_to_filemeta(
                     base::util::convert_string_to_ptree(
                         "{\"fs_id\":3,\"lshcode\":\"a1 b2\",\"mtime\":99,\"ctime\":1,\"vector\":[0.5,-1]}"),
                     record));
    EXPECT_EQ("{\"fid\":\"3\",\"lsh\":\"a1 b2\",\"ctime\":\"99\",\"vector\":[\"0.5\",\"-1\"]}",
              base::util::convert_ptree_to_string(record));

    const std::vector<RecordCase> cases = {
        {"only fs_id", "{\"fs_id\":3}", {{"fid", "3"}, {"lsh", ""}, {"ctime", "0"}, {"vector", ""}}, nullptr},
        {"no fs_id", "{\"lshcode\":\"a1\",\"vector\":[1]}", {}, "fs_id"},
        {"an mtime that is no integer", "{\"fs_id\":3,\"mtime\":\"soon\"}", {}, "mtime"},
    };
    run(cases, "LumiVexVectorDiffProcessor",
        [&](const ptree& item, ptree& record) { return processor.parse_ptree_to_filemeta(item, record); });
}

// An answer's items give up their vectors to the records rather than copy
// them: each record must still be the single item's conversion, whatever the
// vector's shape, and no item may lose its vector to another.
TEST_F(DiffRecordTest, AnswerVectorsMoveIntoTheirRecordsUnchanged) {
    const std::vector<std::pair<const char*, std::string>> items = {
        {"a list of numbers", "{\"fs_id\":1,\"lshcode\":\"a#b\",\"mtime\":5,\"vector\":[0.25,-1,3e-2]}"},
        {"no vector", "{\"fs_id\":2,\"mtime\":6}"},
        {"an empty list", "{\"fs_id\":3,\"vector\":[]}"},
        {"a text", "{\"fs_id\":4,\"vector\":\"0.5,1\"}"},
        {"an object with nested lists", "{\"fs_id\":5,\"vector\":{\"v\":[1,[2,3]],\"w\":\"x\"}}"},
        {"two vectors", "{\"fs_id\":6,\"vector\":[1],\"vector\":[2]}"},
        {"skipped, between the others", "{\"lshcode\":\"z\",\"vector\":[9]}"},
        {"the same vector as the first", "{\"fs_id\":7,\"vector\":[0.25,-1,3e-2]}"},
    };
    LumiVexVectorDiffProcessor processor(1, {});
    std::string list;
    std::vector<std::pair<const char*, std::string>> expected;
    for (const auto& item : items) {
        list += (list.empty() ? "" : ",") + item.second;
        ptree record;
        if (processor.parse_ptree_to_filemeta(base::util::convert_string_to_ptree(item.second), record) == 0) {
            expected.emplace_back(item.first, base::util::convert_ptree_to_string(record));
        }
    }
    ASSERT_EQ(items.size() - 1, expected.size());

    ptree result;
    int error = 99999;
    ASSERT_EQ(0, processor.process_data_parse(0, "{\"errno\":0,\"list\":[" + list + "]}", result, &error));
    EXPECT_EQ(0, error);
    const ptree& data = result.get_child("data");
    ASSERT_EQ(expected.size(), data.size());
    auto entry = data.begin();
    for (const auto& record : expected) {
        SCOPED_TRACE(record.first);
        EXPECT_EQ(record.second, base::util::convert_ptree_to_string(entry->second.get_child("filemeta")));
        ++entry;
    }
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
