/*
 * Runs the place pool against a database file and compares the image_poi_info rows it leaves. Each
 * test feeds the pool records or an update tree, then reads the table with plain SQL through the
 * fixture's rows(). Later steps build on the rows of earlier ones, so the order of calls within a
 * test matters.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/store_fixture.h"
#include "support/store_records.h"

namespace quendra::drovik::lumivex::test {

namespace {

class PicPoiDatabasePoolTest : public StoreFixture {};

// Ordering by rowid shows the rows in the order they were inserted. An empty column leaves nothing
// between its bars, so "7|Cafe||||5||0" has no tag, address or direction.
const char kPlacesSql[] =
    "SELECT fid, poi_name, poi_tag, poi_addr, poi_direction, poi_distance, reserved1, reserved3 "
    "FROM image_poi_info ORDER BY rowid";

}  // namespace

TEST_F(PicPoiDatabasePoolTest, PlacesAreAddedAgainOnReAddAndDeletedByFid) {
    // The picture record of the diff, with its places under "poi_tree".
    Record picture = json(R"({"fid":"7","server_path":"/a.jpg","poi_tree":[
        {"poi_name":"Old Bridge","poi_tag":"sight","poi_addr":"River Rd 1","poi_direction":"N","poi_distance":"120"},
        {"poi_name":"Cafe","poi_distance":"5"}]})");
    Record no_places = json(R"({"fid":"8","server_path":"/b.jpg"})");
    ASSERT_EQ(0, pools.places->batch_add_pic_poi_items({picture, no_places}));
    std::vector<std::string> once = {"7|Old Bridge|sight|River Rd 1|N|120||0", "7|Cafe||||5||0"};
    EXPECT_EQ(once, rows(kPlacesSql));

    // A record without places stores nothing and succeeds.
    EXPECT_EQ(0, pools.places->batch_add_pic_poi_items({no_places}));
    // Nothing makes fid unique in this table, so the same picture adds its two places again and
    // four rows remain.
    ASSERT_EQ(0, pools.places->batch_add_pic_poi_items({picture}));
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(twice, rows(kPlacesSql));

    ASSERT_EQ(0, pools.places->batch_add_pic_poi_items(records({R"({"fid":"9","poi_tree":[{"poi_name":"Park"}]})"})));
    // One record of fid 7 removes all four of its rows; fid 9 is there to show that other pictures
    // keep theirs.
    EXPECT_EQ(0, pools.places->batch_del_pic_poi_items({picture}));
    EXPECT_EQ((std::vector<std::string>{"9|Park|||||0"}), rows("SELECT fid, poi_name, poi_tag, poi_addr, "
                                                               "poi_direction, poi_distance, reserved3 FROM "
                                                               "image_poi_info"));

    // A bad fid fails the add and rolls it back.
    EXPECT_EQ(3, pools.places->batch_add_pic_poi_items(records({R"({"fid":"10","poi_tree":[{"poi_name":"A"}]})",
                                                                R"({"fid":"ten","poi_tree":[{"poi_name":"B"}]})"})));
    EXPECT_TRUE(capture.wait_for("PicPoiDatabase::read_item fail["));
    // Fid 10 was valid, yet it is gone too: the batch is stored whole or not at all.
    EXPECT_EQ((std::vector<std::string>{"9"}), rows("SELECT fid FROM image_poi_info"));

    unsigned total = 0;
    Record unused;
    EXPECT_EQ(0, pools.places->query_pic_poi_items(0, 0, 10, unused, &total));
    EXPECT_EQ(1u, total);
}

TEST_F(PicPoiDatabasePoolTest, PlaceUpdatesDeleteOrAddPlaces) {
    ASSERT_EQ(0, pools.places->batch_add_pic_poi_items(records({R"({"fid":"1","poi_tree":[{"poi_name":"A"}]})",
                                                                R"({"fid":"2","poi_tree":[{"poi_name":"B"}]})"})));
    // The flag true deletes by fid and false adds, so 1 goes, 3 comes and 2 stays untouched.
    Record tree = update_tree(
        {change(true, json(R"({"fid":"1"})")), change(false, json(R"({"fid":"3","poi_tree":[{"poi_name":"C"}]})"))});
    EXPECT_EQ(0, pools.places->batch_update_pic_poi_items(tree));
    EXPECT_EQ((std::vector<std::string>{"2|B", "3|C"}), rows("SELECT fid, poi_name FROM image_poi_info ORDER BY fid"));
}

}  // namespace quendra::drovik::lumivex::test
