#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/store_fixture.h"
#include "support/store_records.h"

namespace quendra::drovik::lumivex::test {

namespace {

class FaceRemarkDatabasePoolTest : public StoreFixture {};

}  // namespace

TEST_F(FaceRemarkDatabasePoolTest, FaceRemarksReplaceByTagAndTakeTheNameFromEitherKey) {
    ASSERT_EQ(0, pools.remarks->batch_add_faceremark_items(records({
                     // As the person list delivers it: the name under "name".
                     R"({"tag_id":"4000000000","user_uk":"77","name":"Ann","phone_num":"555","relation_ship":"friend",
                         "avatar_fid":"6000000000","face_count":"12"})",
                     R"({"tag_id":"9","remark_name":"Bob","name":"Robert"})",
                     R"({"remark_name":"Nobody"})",
                 })));
    const char sql[] =
        "SELECT tag_id, user_uk, remark_name, phone_num, relation_ship, avatar_fid, face_count, "
        "reserved1, reserved3 FROM face_remark ORDER BY tag_id";
    EXPECT_EQ((std::vector<std::string>{"0||Nobody|||0|0||0", "9||Bob|||0|0||0",
                                        "4000000000|77|Ann|555|friend|6000000000|12||0"}),
              rows(sql));

    ASSERT_EQ(
        0, pools.remarks->batch_add_faceremark_items(records({R"({"tag_id":"9","name":"Bobby","face_count":"2"})"})));
    EXPECT_EQ((std::vector<std::string>{"9|Bobby|2"}),
              rows("SELECT tag_id, remark_name, face_count FROM face_remark WHERE tag_id = 9"));

    EXPECT_EQ(0, pools.remarks->batch_del_faceremark_items({0}));
    EXPECT_EQ(0, pools.remarks->batch_update_faceremark_items(update_tree({change(true, json(R"({"tag_id":"9"})"))})));
    EXPECT_EQ((std::vector<std::string>{"4000000000"}), rows("SELECT tag_id FROM face_remark"));

    unsigned total = 0;
    Record unused;
    EXPECT_EQ(0, pools.remarks->query_faceremark_items(0, 0, 0, unused, &total));
    EXPECT_EQ(1u, total);
}

}  // namespace quendra::drovik::lumivex::test
