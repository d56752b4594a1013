/*
 * Checks three pools, for places, tags and person remarks, that share one database file. The
 * fixture opens them all on the same path; each test writes through one pool and reads the result
 * through a separate read-only connection. Places pile up when they are added again, while tags
 * and remarks keep one row per tag_id, the last one written. The tests also pin down what missing
 * keys, unknown ids and unreadable values do to a batch. Steps within a test depend on the rows
 * left by the steps before.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "store_test_support.h"
#include "support/log_capture.h"
#include "support/raw_database.h"
#include "support/temp_dir.h"
#include "updater/faceremark/face_remark_database_pool.h"
#include "updater/poi/pic_poi_database_pool.h"
#include "updater/tags_info/tags_info_database_pool.h"

using lumivex_test::change;
using lumivex_test::json;
using lumivex_test::LogCapture;
using lumivex_test::QueuesRunning;
using lumivex_test::RawDatabase;
using lumivex_test::Record;
using lumivex_test::records;
using lumivex_test::TempDir;
using lumivex_test::update_tree;
using quendra::drovik::lumivex::FaceRemarkDatabasePool;
using quendra::drovik::lumivex::PicPoiDatabasePool;
using quendra::drovik::lumivex::TagsInfoDatabasePool;

namespace {

// Each test gets its own fixture object, and with it a new directory and three new pools, so no
// rows carry over from one test to the next.
class PlaceTagRemarkStoreTest : public ::testing::Test {
protected:
    // The log capture goes in first so that lines written while the pools open are caught as well.
    // Each ASSERT ends the setup at the first pool that does not open, and the test body is then
    // not run.
    void SetUp() override {
        capture.install();
        path = dir.file("lumivex.db");
        ASSERT_EQ(0, remarks->initialize(path.c_str()));
        ASSERT_EQ(0, places->initialize(path.c_str()));
        ASSERT_EQ(0, tags->initialize(path.c_str()));
    }

    // Opens a new connection for every call, so it sees what the pools have committed and not what
    // they still hold in an open transaction. Columns of a row come back joined by "|".
    std::vector<std::string> rows(const std::string& sql) const {
        RawDatabase check(path, SQLITE_OPEN_READONLY);
        return check.rows(sql);
    }

    // The order of these members matters. They are destroyed from the bottom up, so the pools go
    // before the directory that holds their file and before the queues and the log capture.
    QueuesRunning queues;
    LogCapture capture;
    TempDir dir;
    std::string path;
    // Left empty, so the pools get no key source. It must stay above the pools, whose initializers
    // read it.
    boost::function<const void*(int&)> no_key;
    boost::shared_ptr<FaceRemarkDatabasePool> remarks = boost::make_shared<FaceRemarkDatabasePool>(no_key);
    boost::shared_ptr<PicPoiDatabasePool> places = boost::make_shared<PicPoiDatabasePool>(no_key);
    boost::shared_ptr<TagsInfoDatabasePool> tags = boost::make_shared<TagsInfoDatabasePool>(no_key);
};

// reserved1 and reserved3 are not set by the records, so the two last columns show the defaults of
// the table, an empty text and 0.
const char kPlacesSql[] =
    "SELECT fid, poi_name, poi_tag, poi_addr, poi_direction, poi_distance, reserved1, reserved3 "
    "FROM image_poi_info ORDER BY rowid";

}  // namespace

TEST_F(PlaceTagRemarkStoreTest, PlacesAreAddedAgainOnReAddAndDeletedByFid) {
    // The picture record of the diff, with its places under "poi_tree".
    Record picture = json(R"({"fid":"7","server_path":"/a.jpg","poi_tree":[
        {"poi_name":"Old Bridge","poi_tag":"sight","poi_addr":"River Rd 1","poi_direction":"N","poi_distance":"120"},
        {"poi_name":"Cafe","poi_distance":"5"}]})");
    Record no_places = json(R"({"fid":"8","server_path":"/b.jpg"})");
    ASSERT_EQ(0, places->batch_add_pic_poi_items({picture, no_places}));
    // The second place has only a name and a distance: its tag, address and direction are stored
    // empty, which gives the four bars between "Cafe" and "5". The picture without places adds no
    // row.
    std::vector<std::string> once = {"7|Old Bridge|sight|River Rd 1|N|120||0", "7|Cafe||||5||0"};
    EXPECT_EQ(once, rows(kPlacesSql));

    // A record without places stores nothing and succeeds.
    EXPECT_EQ(0, places->batch_add_pic_poi_items({no_places}));
    // A re-add does not look for earlier rows of the fid: two rows become four, the old ones
    // first.
    ASSERT_EQ(0, places->batch_add_pic_poi_items({picture}));
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(twice, rows(kPlacesSql));

    ASSERT_EQ(0, places->batch_add_pic_poi_items(records({R"({"fid":"9","poi_tree":[{"poi_name":"Park"}]})"})));
    // The delete goes by fid alone, so both copies of both places disappear in one call and Park
    // stays.
    EXPECT_EQ(0, places->batch_del_pic_poi_items({picture}));
    EXPECT_EQ((std::vector<std::string>{"9|Park|||||0"}), rows("SELECT fid, poi_name, poi_tag, poi_addr, "
                                                               "poi_direction, poi_distance, reserved3 FROM "
                                                               "image_poi_info"));

    // A bad fid fails the add and rolls it back.
    EXPECT_EQ(3, places->batch_add_pic_poi_items(records({R"({"fid":"10","poi_tree":[{"poi_name":"A"}]})",
                                                          R"({"fid":"ten","poi_tree":[{"poi_name":"B"}]})"})));
    EXPECT_TRUE(capture.wait_for("PicPoiDatabase::read_item fail["));
    // The record of fid 10 could be read but is not kept, because the failure of "ten" undoes the
    // entire batch.
    EXPECT_EQ((std::vector<std::string>{"9"}), rows("SELECT fid FROM image_poi_info"));

    unsigned total = 0;
    Record unused;
    EXPECT_EQ(0, places->query_pic_poi_items(0, 0, 10, unused, &total));
    EXPECT_EQ(1u, total);
}

TEST_F(PlaceTagRemarkStoreTest, PlaceUpdatesDeleteOrAddPlaces) {
    ASSERT_EQ(0, places->batch_add_pic_poi_items(records({R"({"fid":"1","poi_tree":[{"poi_name":"A"}]})",
                                                          R"({"fid":"2","poi_tree":[{"poi_name":"B"}]})"})));
    // A deletion needs only the fid in its record, while an addition carries the places
    // themselves. Fid 2 is not named in the tree and keeps its row.
    Record tree = update_tree(
        {change(true, json(R"({"fid":"1"})")), change(false, json(R"({"fid":"3","poi_tree":[{"poi_name":"C"}]})"))});
    EXPECT_EQ(0, places->batch_update_pic_poi_items(tree));
    EXPECT_EQ((std::vector<std::string>{"2|B", "3|C"}), rows("SELECT fid, poi_name FROM image_poi_info ORDER BY fid"));
}

TEST_F(PlaceTagRemarkStoreTest, TagsKeepOneRowPerTagWithDefaultFlags) {
    // Tag records as the tag list delivers them, extra person keys included.
    ASSERT_EQ(0, tags->batch_add_tags_info_items(records({
                     R"({"tag_id":"5","type":"1","name":"Cats","visible":"true","cover_fid":"7000000000",
                         "user_uk":"u","phone_num":"","relation_ship":"","avatar_fid":"1","face_count":"3"})",
                     R"({"tag_id":"6","type":"2","name":"Beach","visible":"false","cover_fid":"9"})",
                     R"({"tag_id":"5","type":"1","name":"Cats and dogs","visible":"false","cover_fid":"8"})",
                 })));
    const char sql[] =
        "SELECT tag_id, type, name, visible, fake_tag, is_modify, cover_fid, reserved1, reserved3 "
        "FROM tags_info ORDER BY tag_id";
    // Tag 5 came twice in one batch and the later record won in every column: name "Cats and
    // dogs", visible 0, cover_fid 8. The flags fake_tag and is_modify have no key in the records
    // and stay 0.
    EXPECT_EQ((std::vector<std::string>{"5|1|Cats and dogs|0|0|0|8||0", "6|2|Beach|0|0|0|9||0"}), rows(sql));

    // A record without tag_id is not refused: it is stored under tag 0, with type and cover_fid 0
    // as well. Since tag_id is unique, there can be just one such row.
    ASSERT_EQ(0, tags->batch_add_tags_info_items(records({R"({"name":"untagged"})"})));
    EXPECT_EQ((std::vector<std::string>{"0|0|untagged|0|0|0|0||0"}),
              rows("SELECT tag_id, type, name, visible, fake_tag, is_modify, cover_fid, reserved1, reserved3 "
                   "FROM tags_info WHERE tag_id = 0"));

    // Tag 0 can be deleted like any other id, and an id that has no row, here 404, does not make
    // the call fail.
    EXPECT_EQ(0, tags->batch_del_tags_info_items({0, 6, 404}));
    EXPECT_EQ((std::vector<std::string>{"5"}), rows("SELECT tag_id FROM tags_info"));

    // Three changes with different outcomes: tag 5 is deleted, tag 11 is added with "1" read as
    // visible, and "yes" is not accepted as a flag.
    Record tree = update_tree({change(true, json(R"({"tag_id":"5"})")),
                               change(false, json(R"({"tag_id":"11","name":"New","visible":"1"})")),
                               change(false, json(R"({"tag_id":"12","visible":"yes"})"))});
    // Unlike a failed add of places, the bad record of tag 12 costs only itself: the update still
    // answers 0 and the other two changes are kept. The failure shows only in the log.
    EXPECT_EQ(0, tags->batch_update_tags_info_items(tree));
    EXPECT_EQ((std::vector<std::string>{"11|New|1"}), rows("SELECT tag_id, name, visible FROM tags_info"));
    EXPECT_TRUE(capture.wait_for("TagsInfoDatabase::insert_item fail["));
}

TEST_F(PlaceTagRemarkStoreTest, FaceRemarksReplaceByTagAndTakeTheNameFromEitherKey) {
    // The ids 4000000000 and 6000000000 do not fit in 32 signed bits, so a narrower type on the
    // way to the table would change them.
    ASSERT_EQ(0, remarks->batch_add_faceremark_items(records({
                     // As the person list delivers it: the name under "name".
                     R"({"tag_id":"4000000000","user_uk":"77","name":"Ann","phone_num":"555","relation_ship":"friend",
                         "avatar_fid":"6000000000","face_count":"12"})",
                     R"({"tag_id":"9","remark_name":"Bob","name":"Robert"})",
                     R"({"remark_name":"Nobody"})",
                 })));
    const char sql[] =
        "SELECT tag_id, user_uk, remark_name, phone_num, relation_ship, avatar_fid, face_count, "
        "reserved1, reserved3 FROM face_remark ORDER BY tag_id";
    // remark_name wins when both keys are present, hence "Bob" and not "Robert"; name serves when
    // it is absent, as for Ann. Missing texts are stored empty and missing numbers as 0, the
    // tag_id included.
    EXPECT_EQ((std::vector<std::string>{"0||Nobody|||0|0||0", "9||Bob|||0|0||0",
                                        "4000000000|77|Ann|555|friend|6000000000|12||0"}),
              rows(sql));

    // The second record of tag 9 replaces the first one. Its name now comes from "name", since
    // this record has no remark_name.
    ASSERT_EQ(0, remarks->batch_add_faceremark_items(records({R"({"tag_id":"9","name":"Bobby","face_count":"2"})"})));
    EXPECT_EQ((std::vector<std::string>{"9|Bobby|2"}),
              rows("SELECT tag_id, remark_name, face_count FROM face_remark WHERE tag_id = 9"));

    // Tag 0 is the row of "Nobody"; tag 9 then goes through a deletion in an update tree, which
    // leaves Ann alone.
    EXPECT_EQ(0, remarks->batch_del_faceremark_items({0}));
    EXPECT_EQ(0, remarks->batch_update_faceremark_items(update_tree({change(true, json(R"({"tag_id":"9"})"))})));
    EXPECT_EQ((std::vector<std::string>{"4000000000"}), rows("SELECT tag_id FROM face_remark"));

    unsigned total = 0;
    Record unused;
    // The third argument is 0 here, where the query for places passes 10, and the total still
    // counts the one row left.
    EXPECT_EQ(0, remarks->query_faceremark_items(0, 0, 0, unused, &total));
    EXPECT_EQ(1u, total);
}
