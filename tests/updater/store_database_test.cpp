#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/raw_database.h"
#include "support/store_fixture.h"
#include "support/store_records.h"

namespace quendra::drovik::lumivex::test {

namespace {

struct LockCase {
    const char* name;
    std::string file;
    std::function<int()> operation;
    // What the operation changes, read from a second connection.
    std::string state_sql;
};

class StoreDatabaseTest : public StoreFixture {};

}  // namespace

// Another connection holding the write lock makes every kind of batch fail
// after the busy retries, with nothing written; released, the same batch goes
// through.
TEST_F(StoreDatabaseTest, BatchesFailWhileAnotherConnectionWritesAndSucceedAfter) {
    const std::string& lumivex_db = main_path;
    const std::string& vector_db = vector_path;
    ASSERT_EQ(0, pools.files->batch_add_filelist_items(records({R"({"fid":"1"})", R"({"fid":"2"})"})));
    ASSERT_EQ(
        0, pools.vectors->batch_add_vectordiff_items({vector_record(1, "a#b", {"1"}), vector_record(2, "c", {"2"})}));

    const std::string file_state = "SELECT group_concat(fid) FROM (SELECT fid FROM image_filelist ORDER BY fid)";
    const std::string vector_state =
        "SELECT (SELECT group_concat(fid) FROM (SELECT fid FROM image_vector ORDER BY fid))"
        " || '/' || (SELECT count(*) FROM lsh_code_table_content)";
    const std::vector<LockCase> cases = {
        {"add three", lumivex_db,
         [&] {
             return pools.files->batch_add_filelist_items(
                 records({R"({"fid":"3"})", R"({"fid":"4"})", R"({"fid":"5"})"}));
         },
         file_state},
        {"add one", lumivex_db, [&] { return pools.files->batch_add_filelist_items(records({R"({"fid":"6"})"})); },
         file_state},
        {"delete two", lumivex_db,
         [&] {
             return pools.files->batch_del_filelist_items(records({R"({"fid":"1"})", R"({"fid":"2"})"}));
         },
         file_state},
        {"update two", lumivex_db,
         [&] {
             return pools.files->batch_update_filelist_items(
                 update_tree({change(false, json(R"({"fid":"7"})")), change(true, json(R"({"fid":"3"})"))}));
         },
         file_state},
        {"update one", lumivex_db,
         [&] { return pools.files->batch_update_filelist_items(update_tree({change(true, json(R"({"fid":"4"})"))})); },
         file_state},
        {"cursor", lumivex_db, [&] { return pools.files->add_sync_cursor("c", 1, 50, "lumi_vex_sync_info"); },
         "SELECT count(*) FROM sync_cursor"},
        {"places", lumivex_db,
         [&] {
             return pools.places->batch_add_pic_poi_items(records({R"({"fid":"1","poi_tree":[{"poi_name":"p"}]})"}));
         },
         "SELECT count(*) FROM image_poi_info"},
        {"tags", lumivex_db,
         [&] {
             return pools.tags->batch_add_tags_info_items(records({R"({"tag_id":"1"})", R"({"tag_id":"2"})"}));
         },
         "SELECT count(*) FROM tags_info"},
        {"remarks", lumivex_db,
         [&] {
             return pools.remarks->batch_update_faceremark_items(
                 update_tree({change(false, json(R"({"tag_id":"1"})"))}));
         },
         "SELECT count(*) FROM face_remark"},
        {"vector add", vector_db,
         [&] {
             return pools.vectors->batch_add_vectordiff_items(
                 {vector_record(3, "d", {"3"}), vector_record(4, "e", {"4"})});
         },
         vector_state},
        {"vector update", vector_db,
         [&] {
             return pools.vectors->batch_update_vectordiff_items(
                 update_tree({change(false, vector_record(5, "f", {"5"})), change(true, json(R"({"fid":"1"})"))}));
         },
         vector_state},
        {"vector delete", vector_db,
         [&] { return pools.vectors->batch_del_vectordiff_items(records({R"({"fid":"2"})"})); }, vector_state},
    };
    for (const LockCase& c : cases) {
        RawDatabase other(c.file);
        std::string before = other.value(c.state_sql);
        ASSERT_NE("<no row>", before) << c.name;
        ASSERT_EQ(SQLITE_OK, other.exec("BEGIN IMMEDIATE")) << c.name;
        EXPECT_EQ(3, c.operation()) << c.name;
        ASSERT_EQ(SQLITE_OK, other.exec("ROLLBACK")) << c.name;
        EXPECT_EQ(before, other.value(c.state_sql)) << c.name;

        EXPECT_EQ(0, c.operation()) << c.name;
        EXPECT_NE(before, other.value(c.state_sql)) << c.name;
    }
    EXPECT_TRUE(capture.contains("batch stopped by sqlite error[5]"));
}

}  // namespace quendra::drovik::lumivex::test
