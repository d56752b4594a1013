/*
 * Tests how batches behave when SQLite stops them, because another connection holds the write lock
 * or a trigger refuses the insert, and how the stores treat an update tree without children. The
 * first two tests follow one pattern: block the operation, see it fail with 3 and leave no trace,
 * unblock it, and run the same call again with success. A second raw connection to the same file
 * does the blocking and reads the state, so the checks do not depend on the pools' own queries.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/raw_database.h"
#include "support/store_fixture.h"
#include "support/store_records.h"
#include "updater/faceremark/face_remark_database.h"
#include "updater/filelist/filelist_database.h"
#include "updater/poi/pic_poi_database.h"
#include "updater/tags_info/tags_info_database.h"
#include "updater/vector_diff/vectordiff_database.h"

namespace quendra::drovik::lumivex::test {

namespace {

// One batch to run against a locked file. The operation is called twice, first under the lock and
// then without it, so it has to be repeatable after a failure.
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

    // The inner ORDER BY is meant to give the list a fixed order, so the rows seeded above read as
    // 1,2.
    const std::string file_state = "SELECT group_concat(fid) FROM (SELECT fid FROM image_filelist ORDER BY fid)";
    // Joins the fids and the number of code rows into one string, so a change in either table
    // shows.
    const std::string vector_state =
        "SELECT (SELECT group_concat(fid) FROM (SELECT fid FROM image_vector ORDER BY fid))"
        " || '/' || (SELECT count(*) FROM lsh_code_table_content)";
    // The cases build on each other and cannot be reordered freely. The picture fids go from 1,2
    // to 1,2,3,4,5, then 6 joins, 1 and 2 go, 7 replaces 3, and 4 goes, leaving 5,6,7.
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
             // The flag false writes the entry, even if its fid is new, and true removes it:
             // 3,4,5,6 becomes 4,5,6,7.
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
             // Tag 1 has no remark yet, so this update has to insert one for the count to change.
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
             // Adds 5 and removes 1, so the vector fids go from 1,2,3,4 to 2,3,4,5.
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
        // Guards the comparisons below: a state query that yields no row would make before and
        // after equal without proving anything.
        ASSERT_NE("<no row>", before) << c.name;
        // Takes the write lock without changing anything, so the ROLLBACK below just releases it.
        ASSERT_EQ(SQLITE_OK, other.exec("BEGIN IMMEDIATE")) << c.name;
        EXPECT_EQ(3, c.operation()) << c.name;
        ASSERT_EQ(SQLITE_OK, other.exec("ROLLBACK")) << c.name;
        EXPECT_EQ(before, other.value(c.state_sql)) << c.name;

        EXPECT_EQ(0, c.operation()) << c.name;
        // The state has to move now, which shows that the equality checked under the lock was not
        // due to an operation without effect.
        EXPECT_NE(before, other.value(c.state_sql)) << c.name;
    }
    // The 5 is the value of SQLITE_BUSY.
    EXPECT_TRUE(capture.contains("batch stopped by sqlite error[5]"));
}

// A write that SQLite refuses (a trigger aborts it) fails the batch; the store
// logs the failed step, and the vector store's insert names SQLite's text.
TEST_F(StoreDatabaseTest, ARefusedStepIsLoggedByTheStore) {
    const struct {
        const char* name;
        std::string file;
        const char* table;
        std::function<int()> operation;
        // Null where no further log line is expected. Just the vector case sets it.
        const char* item_line;
    } cases[] = {
        {"files", main_path, "image_filelist",
         [&] { return pools.files->batch_add_filelist_items(records({R"({"fid":"1"})"})); }, nullptr},
        {"places", main_path, "image_poi_info",
         [&] {
             return pools.places->batch_add_pic_poi_items(records({R"({"fid":"1","poi_tree":[{"poi_name":"p"}]})"}));
         },
         nullptr},
        {"tags", main_path, "tags_info",
         [&] { return pools.tags->batch_add_tags_info_items(records({R"({"tag_id":"1"})"})); }, nullptr},
        {"remarks", main_path, "face_remark",
         [&] { return pools.remarks->batch_add_faceremark_items(records({R"({"tag_id":"1"})"})); }, nullptr},
        {"vectors", vector_path, "image_vector",
         [&] { return pools.vectors->batch_add_vectordiff_items({vector_record(1, "a", {"1"})}); },
         "VectorDiffDatabasePool::VectorDiffDatabase::insert_item fail[refused by the test]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawDatabase raw(c.file);
        // ABORT undoes the insert and returns an error with the given text, which the vector case
        // looks for in the log.
        ASSERT_EQ(SQLITE_OK, raw.exec(std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + c.table +
                                      " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
        // Lines still on their way from the previous case have to arrive before the clear, or they
        // could be taken for this one's.
        drain_queues();
        capture.clear();
        EXPECT_EQ(3, c.operation());
        drain_queues();
        EXPECT_TRUE(capture.contains("ASSERT FAIL @ src/updater/store_database.cpp("));
        if (c.item_line != nullptr) {
            EXPECT_TRUE(capture.contains(c.item_line));
        }
        // The table was empty before, so 0 rows means the refused batch left nothing behind.
        EXPECT_EQ("0", raw.value(std::string("SELECT count(*) FROM ") + c.table));
        // Four cases share one file and the trigger name, so a trigger left in place would make
        // the next CREATE fail.
        ASSERT_EQ(SQLITE_OK, raw.exec("DROP TRIGGER refuse"));
        EXPECT_EQ(0, c.operation());
    }
}

// The stores' own update loop has nothing to apply in a tree without
// children, which is no failure; their batch entry points refuse such a tree.
TEST_F(StoreDatabaseTest, TheUpdateLoopOverATreeWithoutChildrenSucceeds) {
    // These stores are used directly, without a pool, so each has to be initialized and closed
    // here.
    FilelistDatabase files;
    PicPoiDatabase places;
    TagsInfoDatabase tags;
    FaceRemarkDatabase remarks;
    VectorDiffDatabase vectors;
    // Each entry reaches the same object in two ways: through the common base for batch_update,
    // and through a lambda for the batch method, whose name differs from store to store.
    const struct {
        const char* name;
        StoreDatabase& store;
        std::string file;
        std::function<int(const Record&)> batch;
    } stores[] = {
        {"files", files, main_path, [&](const Record& tree) { return files.batch_update_filelist_items(tree); }},
        {"places", places, main_path, [&](const Record& tree) { return places.batch_update_pic_poi_items(tree); }},
        {"tags", tags, main_path, [&](const Record& tree) { return tags.batch_update_tags_info_items(tree); }},
        {"remarks", remarks, main_path,
         [&](const Record& tree) { return remarks.batch_update_faceremark_items(tree); }},
        {"vectors", vectors, vector_path,
         [&](const Record& tree) { return vectors.batch_update_vectordiff_items(tree); }},
    };
    for (const auto& s : stores) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(0, s.store.initialize(s.file.c_str(), nullptr, 0));
        drain_queues();
        capture.clear();
        EXPECT_EQ(0, s.store.batch_update(Record()));
        drain_queues();
        // Checked before the next call, so that a line logged by the refusal cannot be mistaken
        // for one from the loop.
        EXPECT_FALSE(capture.contains("ASSERT FAIL"));
        // The store itself answers 1 for the empty tree, while the pools' batch calls answer 7.
        EXPECT_EQ(1, s.batch(Record()));
        EXPECT_EQ(0, s.store.close());
    }
}

}  // namespace quendra::drovik::lumivex::test
