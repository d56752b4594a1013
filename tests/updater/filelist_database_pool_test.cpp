#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/raw_database.h"
#include "support/store_fixture.h"
#include "support/store_records.h"

namespace quendra::drovik::lumivex::test {

namespace {

class FilelistDatabasePoolTest : public StoreFixture {
protected:
    std::vector<std::string> fids() const {
        RawDatabase check(main_path, SQLITE_OPEN_READONLY);
        return check.column("SELECT fid FROM image_filelist ORDER BY fid");
    }

    std::vector<std::string> relations() const {
        return rows("SELECT fid, tag_id, tag_type FROM image_face_relation_tags ORDER BY rowid");
    }
};

}  // namespace

TEST_F(FilelistDatabasePoolTest, FullRecordRoundTripsEveryColumnWithItsType) {
    ASSERT_EQ(0, pools.files->batch_add_filelist_items({full_picture_record(5)}));
    reopen();

    const char* const expected[][2] = {
        {"fid", "5|integer"},
        {"file_category", "3|integer"},
        {"deleted", "1|integer"},
        {"year", "2031|integer"},
        {"month", "12|integer"},
        {"day", "31|integer"},
        {"action_type", "4|integer"},
        {"duration", "-7|integer"},
        {"country", "Land 5|text"},
        {"province", "Prov'ince|text"},
        {"district", "Dis\"trict|text"},
        {"street",
         "Stra\xc3\x9f"
         "e|text"},
        {"district_addr", "d-addr|text"},
        {"full_addr", "full addr|text"},
        {"latitude", "31.2304|text"},
        {"longitude", "-121.4737|text"},
        {"date_taken", "5000000005|integer"},
        {"ctime", "6000000001|integer"},
        {"ctime_yearmonthday", "20311231|integer"},
        {"mtime", "6000000002|integer"},
        {"resolution", "4032*3024|text"},
        {"orientation", "6|text"},
        {"server_path", "/photos/5.jpg|text"},
        {"file_name", "5.jpg|text"},
        {"file_md5", "0123456789abcdef|text"},
        {"file_size", "7000000003|integer"},
        {"year_month", "203112|integer"},
        {"year_month_day", "20311231|integer"},
        {"tags", "2|integer"},
        {"faceinfo", "{face}|text"},
        {"city", "City 5|text"},
        {"from_file_diff", "1|integer"},
        {"show_in_album_service", "0|integer"},
        {"local_ctime", "6000000004|integer"},
        {"local_mtime", "6000000005|integer"},
        {"image_ctime", "-6000000006|integer"},
        {"display_time", "6000000007|integer"},
        {"similarity_group_id", "group-5|text"},
        {"is_collected", "0|integer"},
        {"has_vector", "1|integer"},
        // Never written: the table defaults.
        {"reserved1", "|text"},
        {"reserved2", "|text"},
        {"reserved3", "|text"},
        {"reserved4", "0|integer"},
        {"reserved5", "0|integer"},
    };
    RawDatabase check(main_path, SQLITE_OPEN_READONLY);
    EXPECT_EQ("45", check.value("SELECT count(*) FROM pragma_table_xinfo('image_filelist')"));
    for (const auto& column : expected) {
        std::string name = column[0];
        EXPECT_EQ(std::vector<std::string>{column[1]},
                  check.rows("SELECT " + name + ", typeof(" + name + ") FROM image_filelist"))
            << name;
    }
}

TEST_F(FilelistDatabasePoolTest, MissingKeysTakeTheirDefaults) {
    ASSERT_EQ(0, pools.files->batch_add_filelist_items(records({R"({"server_path":"/a.jpg"})", R"({"fid":"9"})"})));
    RawDatabase check(main_path, SQLITE_OPEN_READONLY);
    // A record without "fid" is stored under fid 0.
    EXPECT_EQ((std::vector<std::string>{"0|/a.jpg", "9|"}),
              check.rows("SELECT fid, server_path FROM image_filelist ORDER BY fid"));
    EXPECT_EQ((std::vector<std::string>{"0|integer|0|integer|0|integer||text||text"}),
              check.rows("SELECT year, typeof(year), date_taken, typeof(date_taken), deleted, typeof(deleted), "
                         "country, typeof(country), city, typeof(city) FROM image_filelist WHERE fid = 9"));
}

TEST_F(FilelistDatabasePoolTest, OneBadRecordRollsTheWholeAddBack) {
    const char* const bad_values[] = {
        R"("file_size":"12x")",  R"("deleted":"yes")",  R"("year":"99999999999")", R"("fid":"")",
        R"("date_taken":"1.5")", R"("has_vector":"2")", R"("ctime":{"a":"1"})",
    };
    for (const char* bad : bad_values) {
        std::vector<Record> batch = records({R"({"fid":"1","tags_tree":[{"tag_id":"7","tag_type":"1"}]})",
                                             std::string("{\"file_name\":\"2.jpg\",") + bad + "}", R"({"fid":"3"})"});
        EXPECT_EQ(3, pools.files->batch_add_filelist_items(batch)) << bad;
        EXPECT_TRUE(fids().empty()) << bad;
        EXPECT_TRUE(relations().empty()) << bad;
    }
    EXPECT_TRUE(capture.wait_for("FilelistDatabasePool::FilelistDatabase::insert_item fail["));

    // Alone (no transaction), a bad record writes nothing either: its
    // relations are only written once every value has been read.
    EXPECT_EQ(3, pools.files->batch_add_filelist_items(
                     records({R"({"fid":"4","tags_tree":[{"tag_id":"7"}],"local_mtime":"soon"})"})));
    EXPECT_TRUE(fids().empty());
    EXPECT_TRUE(relations().empty());

    EXPECT_EQ(0,
              pools.files->batch_add_filelist_items(records({R"({"fid":"1"})", R"({"fid":"2"})", R"({"fid":"3"})"})));
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), fids());
}

TEST_F(FilelistDatabasePoolTest, RelationRowsAreAddedAgainOnEveryAdd) {
    Record record = json(R"({"fid":"8","tags_tree":[{"tag_id":"1099511627776","tag_type":"2"},
                                                   {"tag_id":"1099511627776","tag_type":"2"},
                                                   {"tag_id":"5"}]})");
    ASSERT_EQ(0, pools.files->batch_add_filelist_items({record}));
    // Tag ids keep all 64 bits, like the tag tables they join.
    std::vector<std::string> once = {"8|1099511627776|2", "8|1099511627776|2", "8|5|0"};
    EXPECT_EQ(once, relations());

    ASSERT_EQ(0, pools.files->batch_add_filelist_items({record}));
    EXPECT_EQ(6u, relations().size());
    EXPECT_EQ((std::vector<std::string>{"8"}), fids());
}

TEST_F(FilelistDatabasePoolTest, ABadRelationEndsTheRelationsButKeepsThePicture) {
    ASSERT_EQ(0, pools.files->batch_add_filelist_items(
                     records({R"({"fid":"8","tags_tree":[{"tag_id":"1"},{"tag_id":"x"},{"tag_id":"3"}]})"})));
    EXPECT_EQ((std::vector<std::string>{"8|1|0"}), relations());
    EXPECT_EQ((std::vector<std::string>{"8"}), fids());
}

TEST_F(FilelistDatabasePoolTest, DeleteSkipsRecordsWithoutAUsableFid) {
    ASSERT_EQ(0, pools.files->batch_add_filelist_items(
                     records({R"({"fid":"1"})", R"({"fid":"2"})", R"({"fid":"3"})", R"({"fid":"4"})"})));
    EXPECT_EQ(
        0, pools.files->batch_del_filelist_items(records(
               {R"({"fid":"1"})", R"({"server_path":"/x"})", R"({"fid":"0"})", R"({"fid":"x"})", R"({"fid":"3"})"})));
    EXPECT_EQ((std::vector<std::string>{"2", "4"}), fids());

    // One record alone runs without a transaction.
    EXPECT_EQ(0, pools.files->batch_del_filelist_items(records({R"({"fid":"4"})"})));
    EXPECT_EQ((std::vector<std::string>{"2"}), fids());
}

TEST_F(FilelistDatabasePoolTest, UpdateTreeAppliesGoodChangesAndSkipsBadOnes) {
    ASSERT_EQ(0, pools.files->batch_add_filelist_items(records({R"({"fid":"1"})", R"({"fid":"2"})"})));
    Record tree = update_tree({
        change(false, json(R"({"fid":"5","file_name":"five.jpg"})")),
        change(true, json(R"({"fid":"1"})")),
        Record(),
        json(R"({"delete":"maybe","filemeta":{"fid":"2"}})"),
        json(R"({"delete":"true"})"),
        change(false, Record()),
        change(false, json(R"({"fid":"6","file_size":"big"})")),
        change(false, json(R"({"fid":"2","file_name":"two.jpg"})")),
    });
    EXPECT_EQ(0, pools.files->batch_update_filelist_items(tree));
    RawDatabase check(main_path, SQLITE_OPEN_READONLY);
    EXPECT_EQ((std::vector<std::string>{"2|two.jpg", "5|five.jpg"}),
              check.rows("SELECT fid, file_name FROM image_filelist ORDER BY fid"));

    EXPECT_EQ(0, pools.files->batch_update_filelist_items(update_tree({change(true, json(R"({"fid":"5"})"))})));
    EXPECT_EQ((std::vector<std::string>{"2"}), fids());
}

TEST_F(FilelistDatabasePoolTest, CursorsDefaultPersistAndMatchNamesExactly) {
    std::string cursor = "stale";
    int sync_count = 7;
    int cycle = 8;
    ASSERT_EQ(0, pools.files->select_sync_cursor(cursor, sync_count, cycle, "lumi_vex_sync_info"));
    EXPECT_EQ("", cursor);
    EXPECT_EQ(0, sync_count);
    EXPECT_EQ(50, cycle);

    ASSERT_EQ(0, pools.files->add_sync_cursor("c1", 1, 20, "lumi_vex_sync_info"));
    ASSERT_EQ(0, pools.files->add_sync_cursor("c2", 2, 30, "lumi_vex_sync_info"));
    ASSERT_EQ(0, pools.files->add_sync_cursor("t1", 3, 40, "lumi_vex_tags_info"));
    reopen();

    ASSERT_EQ(0, pools.files->select_sync_cursor(cursor, sync_count, cycle, "lumi_vex_sync_info"));
    EXPECT_EQ("c2", cursor);
    EXPECT_EQ(2, sync_count);
    EXPECT_EQ(30, cycle);
    ASSERT_EQ(0, pools.files->select_sync_cursor(cursor, sync_count, cycle, "lumi_vex_tags_info"));
    EXPECT_EQ("t1", cursor);
    // Byte order: no case folding, no prefix match.
    ASSERT_EQ(0, pools.files->select_sync_cursor(cursor, sync_count, cycle, "LUMI_VEX_SYNC_INFO"));
    EXPECT_EQ("", cursor);
    ASSERT_EQ(0, pools.files->select_sync_cursor(cursor, sync_count, cycle, "lumi_vex_sync"));
    EXPECT_EQ(50, cycle);

    {
        RawDatabase raw(main_path);
        EXPECT_EQ((std::vector<std::string>{"lumi_vex_sync_info|c2|2|30", "lumi_vex_tags_info|t1|3|40"}),
                  raw.rows("SELECT * FROM sync_cursor ORDER BY name"));
        ASSERT_EQ(SQLITE_OK, raw.exec("INSERT INTO sync_cursor VALUES('cloud_face_remark_info', NULL, NULL, 9)"));
    }
    // A stored NULL reads as a fresh empty value, not as what the caller held.
    cursor = "stale";
    ASSERT_EQ(0, pools.files->select_sync_cursor(cursor, sync_count, cycle, "cloud_face_remark_info"));
    EXPECT_EQ("", cursor);
    EXPECT_EQ(0, sync_count);
    EXPECT_EQ(9, cycle);

    EXPECT_EQ(3, pools.files->add_sync_cursor("c", 1, 1, ""));
    EXPECT_EQ(3, pools.files->select_sync_cursor(cursor, sync_count, cycle, ""));
}

}  // namespace quendra::drovik::lumivex::test
