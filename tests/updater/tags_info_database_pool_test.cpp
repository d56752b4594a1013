#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/store_fixture.h"
#include "support/store_records.h"

namespace quendra::drovik::lumivex::test {

namespace {

class TagsInfoDatabasePoolTest : public StoreFixture {};

}  // namespace

TEST_F(TagsInfoDatabasePoolTest, TagsKeepOneRowPerTagWithDefaultFlags) {
    // Tag records as the tag list delivers them, extra person keys included.
    ASSERT_EQ(0, pools.tags->batch_add_tags_info_items(records({
                     R"({"tag_id":"5","type":"1","name":"Cats","visible":"true","cover_fid":"7000000000",
                         "user_uk":"u","phone_num":"","relation_ship":"","avatar_fid":"1","face_count":"3"})",
                     R"({"tag_id":"6","type":"2","name":"Beach","visible":"false","cover_fid":"9"})",
                     R"({"tag_id":"5","type":"1","name":"Cats and dogs","visible":"false","cover_fid":"8"})",
                 })));
    const char sql[] =
        "SELECT tag_id, type, name, visible, fake_tag, is_modify, cover_fid, reserved1, reserved3 "
        "FROM tags_info ORDER BY tag_id";
    EXPECT_EQ((std::vector<std::string>{"5|1|Cats and dogs|0|0|0|8||0", "6|2|Beach|0|0|0|9||0"}), rows(sql));

    ASSERT_EQ(0, pools.tags->batch_add_tags_info_items(records({R"({"name":"untagged"})"})));
    EXPECT_EQ((std::vector<std::string>{"0|0|untagged|0|0|0|0||0"}),
              rows("SELECT tag_id, type, name, visible, fake_tag, is_modify, cover_fid, reserved1, reserved3 "
                   "FROM tags_info WHERE tag_id = 0"));

    EXPECT_EQ(0, pools.tags->batch_del_tags_info_items({0, 6, 404}));
    EXPECT_EQ((std::vector<std::string>{"5"}), rows("SELECT tag_id FROM tags_info"));

    Record tree = update_tree({change(true, json(R"({"tag_id":"5"})")),
                               change(false, json(R"({"tag_id":"11","name":"New","visible":"1"})")),
                               change(false, json(R"({"tag_id":"12","visible":"yes"})"))});
    EXPECT_EQ(0, pools.tags->batch_update_tags_info_items(tree));
    EXPECT_EQ((std::vector<std::string>{"11|New|1"}), rows("SELECT tag_id, name, visible FROM tags_info"));
    EXPECT_TRUE(capture.wait_for("TagsInfoDatabase::insert_item fail["));
}

}  // namespace quendra::drovik::lumivex::test
