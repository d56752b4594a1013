/*
 * Exercises a pool of search stores on real SQLite files in a temporary directory, from opening
 * through searching to closing. The codes checked are 0 for success, 7 for a null path or an empty
 * query, and 3 for a pool that is not open or for an opening or a search that failed. Searching
 * tests write a library first, open it and compare what is found. The last ones close while stores
 * are in use, first step by step on one thread and then with several threads searching.
 */
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "base/database/database_container.h"
#include "search/file_search_database.h"
#include "search/file_search_database_pool.h"
#include "search_test_library.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

using boost::property_tree::ptree;

namespace {

typedef base::database::DatabaseKeyProvider KeyProvider;

const char kSimilarity[] = R"({"search_type":2,"confidence":0.7,"hitcount":1,"lsh":"c1#c2#c3","vector":[1,0,0,0]})";
// Has no search_type, so the type reported for it is -1.
const char kThings[] = R"({"thing":["cat"]})";

class SearchPoolTest : public ::testing::Test {
protected:
    void SetUp() override { capture.install(); }

    int search(FileSearchDatabasePool& pool, const std::string& query, std::vector<ptree>* out = nullptr,
               int* type = nullptr) {
        std::vector<ptree> results;
        // Starts at a value that no test expects, so a type the pool did not write shows up.
        int search_type = -2;
        int ret = pool.execute_search(query, results, search_type);
        if (out != nullptr) {
            *out = results;
        }
        if (type != nullptr) {
            *type = search_type;
        }
        return ret;
    }

    QueuesRunning queues;
    LogCapture capture;
    TempDir dir;
};

}  // namespace

TEST_F(SearchPoolTest, OpensWithoutCreatingTablesAndSwitchesToWal) {
    // The extra parentheses keep this from being read as the declaration of a function named pool.
    FileSearchDatabasePool pool((KeyProvider()));
    EXPECT_EQ(7, pool.initialize(nullptr));
    // SQLite creates a missing file but not a missing directory, so this open fails.
    EXPECT_EQ(3, pool.initialize(dir.file("missing/lumivex.db").c_str()));
    EXPECT_TRUE(capture.wait_for("FileSearchDatabasePool::initialize["));

    std::string path = dir.file("lumivex.db");
    ASSERT_EQ(0, pool.initialize(path.c_str()));
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &statement, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(statement));
    // No entry in sqlite_master means that opening the pool made no table or index.
    EXPECT_EQ(0, sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
    // WAL mode is stored in the file, so a second connection sees what the pool set.
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(statement));
    EXPECT_STREQ("wal", reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    EXPECT_EQ(0, pool.close());
}

TEST_F(SearchPoolTest, SearchesNeedAnOpenPoolAndAQuery) {
    write_fixture_library(dir.dir());
    // A fatal assertion inside a helper leaves only the helper, so the test has to check and stop
    // by itself.
    ASSERT_FALSE(HasFatalFailure());
    FileSearchDatabasePool pool((KeyProvider()));
    EXPECT_EQ(3, search(pool, kThings));
    ASSERT_EQ(0, pool.initialize(dir.file("lumivex.db").c_str()));
    EXPECT_EQ(7, search(pool, ""));
    std::vector<ptree> results;
    int type = 0;
    EXPECT_EQ(0, search(pool, kThings, &results, &type));
    EXPECT_EQ(6u, results.size());
    EXPECT_EQ(-1, type);
    // An empty request fails in the store with 1; the pool gives 3 for it.
    EXPECT_EQ(3, search(pool, "{}", nullptr, &type));
    EXPECT_EQ(-1, type);
    EXPECT_EQ(0, pool.close());
    EXPECT_EQ(3, search(pool, kThings));
    // The pool opens again after a close.
    ASSERT_EQ(0, pool.initialize(dir.file("lumivex.db").c_str()));
    EXPECT_EQ(0, search(pool, kSimilarity, &results, &type));
    EXPECT_EQ(2, type);
    EXPECT_EQ((std::vector<long long>{2, 3, 1}), result_fids(results));
    pool.close();
}

TEST_F(SearchPoolTest, VectorDatabaseIsFoundBesideTheFileNotByThePath) {
    // Only the last component of the path may change. Replacing the first match in the second case
    // would give /data/picvector.db.d/lumivex.db, which is in another directory. A file of another
    // name keeps its path as it is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/data/lumivex.db", "/data/picvector.db"},
        {"/data/lumivex.db.d/lumivex.db", "/data/lumivex.db.d/picvector.db"},
        {"/lumivex.db/x/lumivex.db", "/lumivex.db/x/picvector.db"},
        {"lumivex.db", "picvector.db"},
        {"/data/other.db", "/data/other.db"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, FileSearchDatabase::vector_database_path(c.first)) << c.first;
    }

    std::string nested = dir.file("lumivex.db.d") + "/";
    boost::filesystem::create_directories(nested);
    write_fixture_library(nested);
    ASSERT_FALSE(HasFatalFailure());
    FileSearchDatabasePool pool((KeyProvider()));
    ASSERT_EQ(0, pool.initialize((nested + "lumivex.db").c_str()));
    std::vector<ptree> results;
    EXPECT_EQ(0, search(pool, kSimilarity, &results));
    EXPECT_EQ((std::vector<long long>{2, 3, 1}), result_fids(results));
    EXPECT_FALSE(boost::filesystem::exists(dir.file("picvector.db.d")));
    pool.close();
}

TEST_F(SearchPoolTest, SimilaritySearchFailsWithoutAUsableVectorDatabase) {
    write_pictures(dir.dir(), {picture_record({1, 3, 1, -1, "/a.jpg", 1, {}, {}})});
    ASSERT_FALSE(HasFatalFailure());
    const std::string vector_path = dir.file("picvector.db");
    for (bool garbage : {false, true}) {
        SCOPED_TRACE(garbage ? "not a database" : "no vector tables");
        if (garbage) {
            // Removing a file that is not there is no error, so this works whatever the first
            // round left.
            boost::filesystem::remove(vector_path);
            FILE* file = std::fopen(vector_path.c_str(), "wb");
            ASSERT_NE(nullptr, file);
            std::fputs("this is not an SQLite database, only a few bytes of text that fill its header", file);
            std::fclose(file);
        }
        FileSearchDatabasePool pool((KeyProvider()));
        // The pool opens in both rounds; an unusable vector database shows only when a similarity
        // search needs it.
        ASSERT_EQ(0, pool.initialize(dir.file("lumivex.db").c_str()));
        std::vector<ptree> results;
        int type = 0;
        EXPECT_EQ(3, search(pool, kSimilarity, &results, &type));
        EXPECT_EQ(2, type);
        EXPECT_TRUE(results.empty());
        // A request that does not qualify for a search still succeeds.
        EXPECT_EQ(0, search(pool, R"({"search_type":2,"hitcount":1,"lsh":"c1","vector":[1]})", &results));
        EXPECT_TRUE(results.empty());
        // The other searches are not affected.
        EXPECT_EQ(0, search(pool, R"({"search_type":3})", &results));
        EXPECT_EQ(1u, results.size());
        pool.close();
    }
}

TEST_F(SearchPoolTest, CloseInterruptsSearchesOnLentStores) {
    write_fixture_library(dir.dir());
    ASSERT_FALSE(HasFatalFailure());
    // The pool's own container, driven step by step: a store is lent, the
    // pool closes, then the borrower's next statement runs.
    for (const char* query : {kSimilarity, kThings, R"({"search_type":4})", R"({"search_type":3})"}) {
        SCOPED_TRACE(query);
        base::database::DatabaseContainer<FileSearchDatabase> container((KeyProvider()));
        container.set_opened(true);
        container.set_database_path(dir.file("lumivex.db").c_str());
        base::database::DatabaseContainer<FileSearchDatabase>::DBPtr store = container.fetch_databaseptr();
        ASSERT_TRUE(store);
        std::vector<ptree> results;
        int type = 0;
        // Searching once before the close shows that the store works and that the interrupt comes
        // from the close.
        ASSERT_EQ(0, store->execute_search(query, results, type));
        container.close_all_databases();
        // Drops the rows of the first search, so that the check for empty results speaks of the
        // second alone.
        results.clear();
        EXPECT_EQ(SQLITE_INTERRUPT, store->execute_search(query, results, type));
        EXPECT_TRUE(results.empty());
        // A store given back after the close is not kept open for reuse: both its connections are
        // gone afterwards.
        container.putback_databaseptr(store);
        EXPECT_FALSE(store->native_connection()->native_connection());
        EXPECT_EQ(nullptr, store->native_side_connection());
    }
}

TEST_F(SearchPoolTest, SearchesOnManyThreadsWhileThePoolCloses) {
    write_fixture_library(dir.dir());
    ASSERT_FALSE(HasFatalFailure());
    FileSearchDatabasePool pool((KeyProvider()));
    ASSERT_EQ(0, pool.initialize(dir.file("lumivex.db").c_str()));
    const std::vector<std::string> queries = {kSimilarity, kThings, R"({"search_type":3})", R"({"search_type":4})",
                                              R"({"people":["family"],"site":{"City":["Paris"]}})"};
    std::atomic<int> unexpected(0);
    std::atomic<int> succeeded(0);
    std::atomic<bool> closed(false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 60; ++round) {
                // Read before the search starts. Read afterwards, a search that began before the
                // close and succeeded would be counted as unexpected.
                bool was_closed = closed.load();
                std::vector<ptree> results;
                int type = 0;
                // Each thread starts at another query: thread 3 in round 4 takes 7 % 5 = 2.
                int ret = pool.execute_search(queries[static_cast<size_t>(round + t) % queries.size()], results, type);
                if (ret == 0) {
                    ++succeeded;
                }
                // Before the flag is seen, 3 is accepted as well as 0, as close() may already be
                // at work while closed is still false.
                if ((ret != 0 && ret != 3) || (was_closed && ret != 3)) {
                    ++unexpected;
                }
            }
        });
    }
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Lets 20 of the 240 searches succeed first, so the close does not come before any work is
    // done; the deadline ends the wait if searches keep failing.
    while (succeeded.load() < 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_GE(succeeded.load(), 20);
    pool.close();
    // Set only after close() has returned: from here on a search that has seen the flag must give
    // 3.
    closed = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, unexpected.load());
    EXPECT_EQ(3, search(pool, kThings));
}

}  // namespace quendra::drovik::lumivex::test
