/*
 * Runs the store pools through their life: opening, working, closing and opening again, with wrong
 * arguments, damaged or read-only files and a close during a write. Operations are kept as named
 * callables, so the same table can run against a pool in each state and be checked for one result
 * code. In these tests 0 is success, 7 an invalid argument, and 3 a pool that is not open or a
 * store that failed. The fixture gives each test its own directory, so files never carry over
 * between tests.
 */
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/queues.h"
#include "support/raw_database.h"
#include "support/store_fixture.h"
#include "support/store_records.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace quendra::drovik::lumivex::test {

namespace {

// A name for failure messages, paired with a call that runs when the entry is invoked and not when
// the table is built.
typedef std::vector<std::pair<std::string, std::function<int()> > > Calls;

// The five store pools with the tables of calls the lifecycle runs.
struct Pools : StorePools {
    // Each pool's initialize with its file under `dir`.
    Calls initialize(const TempDir& dir) {
        std::string db = dir.file("lumivex.db");
        std::string vector_db = dir.file("picvector.db");
        // The lambdas copy the path strings, so c_str() stays valid after this method returns.
        // They also hold this, so the table must not outlive the Pools object. The first four
        // pools share one file, while the vectors have their own.
        return {{"remarks", [=] { return remarks->initialize(db.c_str()); }},
                {"files", [=] { return files->initialize(db.c_str()); }},
                {"places", [=] { return places->initialize(db.c_str()); }},
                {"tags", [=] { return tags->initialize(db.c_str()); }},
                {"vectors", [=] { return vectors->initialize(vector_db.c_str()); }}};
    }

    void close_all() {
        // All five pools are closed while the list is built, before any result is looked at.
        for (int ret : {remarks->close(), files->close(), places->close(), tags->close(), vectors->close()}) {
            EXPECT_EQ(0, ret);
        }
    }

    // Every batch operation with an empty list or a tree without children.
    Calls empty_arguments() {
        return {
            {"add remarks", [=] { return remarks->batch_add_faceremark_items({}); }},
            {"del remarks", [=] { return remarks->batch_del_faceremark_items({}); }},
            {"update remarks", [=] { return remarks->batch_update_faceremark_items(Record()); }},
            {"add files", [=] { return files->batch_add_filelist_items({}); }},
            {"del files", [=] { return files->batch_del_filelist_items({}); }},
            {"update files", [=] { return files->batch_update_filelist_items(Record()); }},
            {"add places", [=] { return places->batch_add_pic_poi_items({}); }},
            {"del places", [=] { return places->batch_del_pic_poi_items({}); }},
            {"update places", [=] { return places->batch_update_pic_poi_items(Record()); }},
            {"add tags", [=] { return tags->batch_add_tags_info_items({}); }},
            {"del tags", [=] { return tags->batch_del_tags_info_items({}); }},
            {"update tags", [=] { return tags->batch_update_tags_info_items(Record()); }},
            {"add vectors", [=] { return vectors->batch_add_vectordiff_items({}); }},
            {"del vectors", [=] { return vectors->batch_del_vectordiff_items({}); }},
            {"update vectors", [=] { return vectors->batch_update_vectordiff_items(Record()); }},
        };
    }

    // Every operation with arguments that succeed on an open pool.
    Calls valid_operations() {
        // One record serves all five pools: files, places and vectors go by fid, tags and remarks
        // by tag_id, and poi_tree gives the places pool a row to store.
        std::vector<Record> one = records({R"({"fid":"1","tag_id":"1","poi_tree":[{"poi_name":"p"}]})"});
        Record tree = update_tree({change(false, one.front())});
        // Supplies the three output variables a cursor select needs and passes on just its result
        // code, since these tables compare nothing else.
        auto cursor = [](const std::function<int(std::string&, int&, int&)>& select) {
            std::string text;
            int count = 0;
            int cycle = 0;
            return select(text, count, cycle);
        };
        // The order matters when the table runs on an open pool: rows are added before they are
        // deleted, and each cursor is written before it is selected.
        return {
            {"add remarks", [=] { return remarks->batch_add_faceremark_items(one); }},
            {"del remarks", [=] { return remarks->batch_del_faceremark_items({1}); }},
            {"update remarks", [=] { return remarks->batch_update_faceremark_items(tree); }},
            {"query remarks",
             [=] {
                 Record out;
                 unsigned total = 0;
                 return remarks->query_faceremark_items(0, 0, 1, out, &total);
             }},
            {"add files", [=] { return files->batch_add_filelist_items(one); }},
            {"del files", [=] { return files->batch_del_filelist_items(one); }},
            {"update files", [=] { return files->batch_update_filelist_items(tree); }},
            {"query files",
             [=] {
                 Record out;
                 unsigned total = 0;
                 return files->query_filelist_items(0, 0, 1, out, &total);
             }},
            {"add cursor", [=] { return files->add_sync_cursor("c", 1, 50, "lumi_vex_sync_info"); }},
            {"select cursor",
             [=] {
                 return cursor([=](std::string& text, int& count, int& cycle) {
                     return files->select_sync_cursor(text, count, cycle, "lumi_vex_sync_info");
                 });
             }},
            {"add places", [=] { return places->batch_add_pic_poi_items(one); }},
            {"del places", [=] { return places->batch_del_pic_poi_items(one); }},
            {"update places", [=] { return places->batch_update_pic_poi_items(tree); }},
            {"query places",
             [=] {
                 Record out;
                 unsigned total = 0;
                 return places->query_pic_poi_items(0, 0, 1, out, &total);
             }},
            {"add tags", [=] { return tags->batch_add_tags_info_items(one); }},
            {"del tags", [=] { return tags->batch_del_tags_info_items({1}); }},
            {"update tags", [=] { return tags->batch_update_tags_info_items(tree); }},
            {"query tags",
             [=] {
                 Record out;
                 unsigned total = 0;
                 return tags->query_tags_info_items(0, 0, 1, out, &total);
             }},
            {"add vectors", [=] { return vectors->batch_add_vectordiff_items(one); }},
            {"del vectors", [=] { return vectors->batch_del_vectordiff_items(one); }},
            {"update vectors", [=] { return vectors->batch_update_vectordiff_items(tree); }},
            {"add vector cursor", [=] { return vectors->add_sync_cursor("v", 1, 50, "cloud_vector_sync_info"); }},
            {"select vector cursor",
             [=] {
                 return cursor([=](std::string& text, int& count, int& cycle) {
                     return vectors->select_sync_cursor(text, count, cycle, "cloud_vector_sync_info");
                 });
             }},
        };
    }
};

// Runs the calls in table order. EXPECT lets the rest run after a mismatch, and the message names
// the call and the pool's state.
void expect_all(int expected, const Calls& calls, const std::string& when) {
    for (const auto& call : calls) {
        EXPECT_EQ(expected, call.second()) << call.first << " " << when;
    }
}

class StoreDatabasePoolTest : public ::testing::Test {
protected:
    void SetUp() override { capture.install(); }

    // Members are destroyed in reverse order, so the pools go first, while the directory, the log
    // capture and the queues still exist.
    QueuesRunning queues;
    LogCapture capture;
    TempDir dir;
    Pools pools;
};

}  // namespace

TEST_F(StoreDatabasePoolTest, NullPathIsAnInvalidArgumentAndLogsTheCheck) {
    EXPECT_EQ(7, pools.remarks->initialize(nullptr));
    EXPECT_EQ(7, pools.files->initialize(nullptr));
    EXPECT_EQ(7, pools.places->initialize(nullptr));
    EXPECT_EQ(7, pools.tags->initialize(nullptr));
    EXPECT_EQ(7, pools.vectors->initialize(nullptr));
    for (const char* source :
         {"@ src/updater/faceremark/face_remark_database_pool.cpp(",
          "@ src/updater/filelist/filelist_database_pool.cpp(", "@ src/updater/poi/pic_poi_database_pool.cpp(",
          "@ src/updater/tags_info/tags_info_database_pool.cpp(",
          "@ src/updater/vector_diff/vectordiff_database_pool.cpp("}) {
        // The log line may arrive after initialize has returned, so this waits for it. The
        // expected text stops at the opening bracket, which leaves what follows in the line out of
        // the comparison.
        EXPECT_TRUE(capture.wait_for(source)) << source;
    }
    // One failed check for each of the five pools. The count comes after the waits, when all five
    // lines are in.
    EXPECT_EQ(5u, capture.count_containing("ASSERT FAIL @ "));
}

TEST_F(StoreDatabasePoolTest, EmptyArgumentsAreInvalidWithoutTouchingAStore) {
    // Before initialize, open and after close alike: the argument check comes
    // before any store is fetched.
    expect_all(7, pools.empty_arguments(), "before initialize");
    expect_all(0, pools.initialize(dir), "initialize");
    expect_all(7, pools.empty_arguments(), "open");
    pools.close_all();
    expect_all(7, pools.empty_arguments(), "after close");
}

TEST_F(StoreDatabasePoolTest, OperationsFailUntilInitializedAndAgainAfterClose) {
    // The arguments are the ones that succeed further down, so the 3 can only come from the state
    // of the pool.
    expect_all(3, pools.valid_operations(), "before initialize");
    expect_all(0, pools.initialize(dir), "initialize");
    expect_all(0, pools.valid_operations(), "open");
    pools.close_all();
    expect_all(3, pools.valid_operations(), "after close");
    // A closed pool opens again.
    expect_all(0, pools.initialize(dir), "initialize again");
    // The cursor rows of the first pass are still in the files, so add_sync_cursor runs here on
    // names that already exist.
    expect_all(0, pools.valid_operations(), "open again");
}

TEST_F(StoreDatabasePoolTest, ExistingTablesAndRowsAreLeftUntouched) {
    expect_all(0, pools.initialize(dir), "initialize");
    ASSERT_EQ(0, pools.files->batch_add_filelist_items({full_picture_record(1)}));
    ASSERT_EQ(0, pools.files->add_sync_cursor("kept", 3, 40, "lumi_vex_sync_info"));
    pools.close_all();

    std::string db = dir.file("lumivex.db");
    std::vector<std::string> schema;
    {
        RawDatabase raw(db);
        // Three changes from outside that an open must respect: a column the pool does not know, a
        // missing index and a row in version.
        ASSERT_EQ(SQLITE_OK, raw.exec("ALTER TABLE image_filelist ADD COLUMN added_later TEXT DEFAULT 'x';"
                                      "DROP INDEX idximagefile_city;"
                                      "INSERT INTO version VALUES('image_filelist', 9);"));
        // Taken after the changes, so the later comparison fails if the open creates
        // idximagefile_city again or drops the new column.
        schema = raw.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    }
    expect_all(0, pools.initialize(dir), "initialize on existing tables");
    ASSERT_EQ(0, pools.files->batch_add_filelist_items({full_picture_record(2)}));

    RawDatabase check(db, SQLITE_OPEN_READONLY);
    EXPECT_EQ(schema, check.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"));
    // Row 1 was there before the column was added and row 2 was written by a pool that does not
    // know it, so both show the default x.
    EXPECT_EQ((std::vector<std::string>{"1|x", "2|x"}), check.rows("SELECT fid, added_later FROM image_filelist"));
    EXPECT_EQ((std::vector<std::string>{"lumi_vex_sync_info|kept|3|40"}), check.rows("SELECT * FROM sync_cursor"));
    // Being the only row, it also shows that opening the pool writes no entry of its own into
    // version.
    EXPECT_EQ((std::vector<std::string>{"image_filelist|9"}), check.rows("SELECT * FROM version"));
}

TEST_F(StoreDatabasePoolTest, AFailedTableCreationStopsTheOpenAndLeavesNoPartOfIt) {
    std::string db = dir.file("lumivex.db");
    {
        RawDatabase raw(db);
        // Not a table, so the pool tries to create one by that name and fails.
        ASSERT_EQ(SQLITE_OK, raw.exec("CREATE VIEW sync_cursor AS SELECT 1 AS name"));
    }
    // Creation runs table by table, so image_filelist succeeds before sync_cursor meets the view
    // of the same name.
    EXPECT_EQ(3, pools.files->initialize(db.c_str()));
    // The 1 in brackets is the value of SQLITE_ERROR, SQLite's general error code.
    EXPECT_TRUE(capture.wait_for("FilelistDatabasePool::initialize execute_sql create table fail[1]"));
    RawDatabase check(db, SQLITE_OPEN_READONLY);
    // The tables before it exist; the one after it was not tried.
    EXPECT_EQ((std::vector<std::string>{"image_filelist", "sqlite_sequence", "version"}),
              check.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    // After the failed open the pool answers like one that was never initialized.
    EXPECT_EQ(3, pools.files->batch_add_filelist_items({full_picture_record(1)}));
    // No transaction was left open: another connection can write.
    RawDatabase writer(db);
    // BEGIN IMMEDIATE asks for the write lock at once and would not return SQLITE_OK if the pool
    // still held it.
    EXPECT_EQ(SQLITE_OK, writer.exec("BEGIN IMMEDIATE; INSERT INTO version VALUES('x', 1); COMMIT;"));
}

TEST_F(StoreDatabasePoolTest, AStoreThatCannotPrepareOnTheFileFailsTheOpen) {
    std::string db = dir.file("lumivex.db");
    {
        RawDatabase raw(db);
        // A picture table without most of its columns: the store's insert cannot be prepared.
        ASSERT_EQ(SQLITE_OK, raw.exec("CREATE TABLE image_filelist (fid integer primary key, server_path text)"));
    }
    // The table exists, so creating it is no obstacle. The open fails one step later, when a store
    // is fetched, and the log line below names that step.
    EXPECT_EQ(3, pools.files->initialize(db.c_str()));
    EXPECT_TRUE(capture.wait_for("FilelistDatabasePool::initialize fetch_databaseptr fail"));
    EXPECT_EQ(3, pools.files->batch_add_filelist_items({full_picture_record(1)}));
    RawDatabase check(db, SQLITE_OPEN_READONLY);
    // The stored CREATE text is unchanged, so the open did not add the missing columns.
    EXPECT_EQ("CREATE TABLE image_filelist (fid integer primary key, server_path text)",
              check.value("SELECT sql FROM sqlite_master WHERE name = 'image_filelist'"));
}

TEST_F(StoreDatabasePoolTest, CloseWhileAnotherThreadHoldsAStore) {
    expect_all(0, pools.initialize(dir), "initialize");
    // Large enough that close is likely to arrive while a batch is still running.
    const size_t kBatch = 2000;
    std::vector<Record> batch;
    for (size_t i = 0; i < kBatch; ++i) {
        batch.push_back(full_picture_record(static_cast<long long>(i + 1)));
    }
    std::atomic<int> succeeded(0);
    std::atomic<int> last_result(0);
    std::atomic<bool> stopped(false);
    std::thread writer([&] {
        // Re-adding replaces the same rows, so a batch either lands whole or not at all.
        int ret;
        // Runs until a batch fails, which is expected once the pool has been closed.
        while ((ret = pools.files->batch_add_filelist_items(batch)) == 0) {
            ++succeeded;
        }
        // Set before stopped, so whoever sees stopped as true also sees the final code.
        last_result = ret;
        stopped = true;
    });
    // Waits for one finished batch, so the pool is known to work before it is closed. Without the
    // check of stopped, a first batch that fails would leave this loop spinning forever.
    while (succeeded.load() == 0 && !stopped.load()) {
        std::this_thread::yield();
    }
    EXPECT_EQ(0, pools.files->close());
    // Has to come before the first ASSERT: returning from the test with a thread that is still
    // joinable would end the process.
    writer.join();
    ASSERT_GT(succeeded.load(), 0) << "the first batch failed: " << last_result.load();
    EXPECT_EQ(3, last_result.load());
    EXPECT_EQ(3, pools.files->batch_add_filelist_items(batch));

    std::string db = dir.file("lumivex.db");
    {
        RawDatabase check(db, SQLITE_OPEN_READONLY);
        // Each pass writes fids 1 to 2000 again, so the count stays 2000 however many batches went
        // through.
        EXPECT_EQ(std::to_string(kBatch), check.value("SELECT count(*) FROM image_filelist"));
    }
    // The lent store was closed when it came back: nothing holds the file.
    RawDatabase other(db);
    EXPECT_EQ(SQLITE_OK, other.exec("BEGIN IMMEDIATE; DELETE FROM image_filelist; COMMIT;"));
    EXPECT_EQ(0, pools.files->initialize(db.c_str()));
    EXPECT_EQ(0, pools.files->batch_add_filelist_items(batch));
}

// No queues run in this process before the fork: the child starts its own.
TEST(StoreDatabasePoolReadOnlyTest, ReadOnlyFileFailsTheOpen) {
    TempDir dir;
    std::string db = dir.file("lumivex.db");
    {
        // The file needs real content and has to be closed before its mode changes, so that the
        // pools meet a valid database they can read but not write.
        RawDatabase create(db);
        ASSERT_EQ(SQLITE_OK, create.exec("CREATE TABLE t(x)"));
    }
    // Another user can enter the directory and read the file, but can neither change it nor create
    // a journal beside it.
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    ASSERT_EQ(0, chmod(db.c_str(), 0444));
    // Root is not held back by mode bits, so the body runs as an unprivileged user in a child
    // process. An expectation failing there would not reach this process, so the results come back
    // as text.
    std::string report = run_unprivileged([&] {
        QueuesRunning queues;
        LogCapture capture;
        capture.install();
        Pools pools;
        std::string codes;
        for (const auto& call : pools.initialize(dir)) {
            // The vector pool uses picvector.db, which does not exist here, so it would not test
            // opening a read-only file.
            if (call.first != "vectors") {
                codes += std::to_string(call.second()) + " ";
            }
        }
        // The 8 is the value of SQLITE_READONLY.
        bool logged = capture.wait_for("FilelistDatabasePool::initialize[" + db + "] fail[8]");
        return codes + (logged ? "logged" : "silent");
    });
    if (report.empty()) {
        GTEST_SKIP() << "cannot switch to an unprivileged user here";
    }
    // Each of the four pools adds its code and a space, and the word for the log line follows.
    EXPECT_EQ("3 3 3 3 logged", report);
}

}  // namespace quendra::drovik::lumivex::test
