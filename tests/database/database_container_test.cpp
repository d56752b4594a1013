/*
 * Exercises a pool that lends database stores to borrowers and takes them back, using small store
 * types over real SQLite connections. A fetch hands out the store that has been idle longest, or
 * creates and initializes a new one. Closing the pool closes its idle stores at once; a lent store
 * keeps its handles but has its queries interrupted, and is closed when it is put back. Static
 * members of the test store record creations and key arguments, so a test can tell a reused store
 * from a new one and see what the pool passed in.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "base/database/database_connection.h"
#include "base/database/database_container.h"
#include "base/database/database_statement.h"
#include "database_test_support.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

namespace {

// Shaped like the stores: one connection and a statement prepared at
// initialize, closed statement first.
class TestStore {
public:
    TestStore() : _connection(new base::database::SqliteConnection()), _statement(_connection) { ++created; }

    // Records the key arguments before opening, so a test can read them even when the open fails.
    // The statement is prepared only on an open connection, and the first non-zero code is
    // returned.
    int initialize(const char* path, const void* key, int key_len) {
        last_key = key;
        last_key_len = key_len;
        int ret = _connection->initialize(true, path, key, key_len);
        return ret != 0 ? ret : _statement.prepare("SELECT count(*) AS n FROM sqlite_master");
    }
    sqlite3* native_connection() const { return _connection->native_connection(); }
    int close() {
        // sqlite3_close answers SQLITE_BUSY while a statement is unfinalized, so the statement
        // goes first. Its own code is dropped and the connection's is returned.
        _statement.close();
        return _connection->close();
    }

    // A query that runs until it is interrupted.
    int run_endless_query() {
        // count(*) must see the last row of c before it yields a row, and c has no last row, so
        // exec comes back only on an interrupt or an error.
        base::database::SqliteStatement endless(_connection);
        int ret = endless.prepare(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS n FROM c");
        return ret != 0 ? ret : endless.exec();
    }
    // Gives back the step code, not the number of tables: SQLITE_ROW means the query ran,
    // SQLITE_INTERRUPT that it was stopped. The code is saved before the reset, which readies the
    // statement for the next run.
    int count_tables() {
        int ret = _statement.exec();
        _statement.reset();
        return ret;
    }

    static std::atomic<int> created;
    static const void* last_key;
    static int last_key_len;

private:
    // Must stay declared before the statement: members are built in declaration order, and the
    // statement's constructor takes this pointer.
    boost::shared_ptr<base::database::SqliteConnection> _connection;
    base::database::SqliteStatement _statement;
};

std::atomic<int> TestStore::created(0);
const void* TestStore::last_key = nullptr;
int TestStore::last_key_len = -1;

// The search store hands out its connection object instead of the raw handle.
class ConnectionStore {
public:
    ConnectionStore() : _connection(new base::database::SqliteConnection()) {}
    int initialize(const char* path, const void* key, int key_len) {
        return _connection->initialize(true, path, key, key_len);
    }
    boost::shared_ptr<base::database::SqliteConnection> native_connection() const { return _connection; }
    int close() { return _connection->close(); }

private:
    boost::shared_ptr<base::database::SqliteConnection> _connection;
};

// Runs SQL on a second database as well, the way the search store reaches the
// vector database.
class SideConnectionStore {
public:
    SideConnectionStore()
        : _connection(new base::database::SqliteConnection()), _side(new base::database::SqliteConnection()) {}
    int initialize(const char* path, const void* key, int key_len) {
        int ret = _connection->initialize(true, path, key, key_len);
        // The side file sits next to the main one: a.db gives a.db.side. The temporary string
        // lives until the full expression ends, which keeps the c_str() pointer valid during the
        // call. If the main connection fails, the side one is not opened.
        return ret != 0 ? ret : _side->initialize(true, (std::string(path) + ".side").c_str(), key, key_len);
    }
    boost::shared_ptr<base::database::SqliteConnection> native_connection() const { return _connection; }
    // The other two store types lack this method and still work with the container, so it is
    // optional for a store.
    sqlite3* native_side_connection() const { return _side->native_connection(); }
    int close() {
        _side->close();
        return _connection->close();
    }
    base::database::SqliteConnection& side() { return *_side; }

private:
    boost::shared_ptr<base::database::SqliteConnection> _connection;
    boost::shared_ptr<base::database::SqliteConnection> _side;
};

typedef base::database::DatabaseContainer<TestStore> TestContainer;

class FailingContainer : public TestContainer {
protected:
    DBPtr create_db_ptr() override { return DBPtr(); }
};

template <typename Pool>
void open_pool(Pool& pool, const std::string& path) {
    pool.set_opened(true);
    pool.set_database_path(path.c_str());
}

class DatabaseContainerTest : public DatabaseFileFixture {
protected:
    // The counter is static and outlives a test, so without this reset the expected counts would
    // depend on the tests run before.
    void SetUp() override {
        DatabaseFileFixture::SetUp();
        TestStore::created = 0;
    }
};

}  // namespace

TEST_F(DatabaseContainerTest, LendsNothingWhileNotOpen) {
    TestContainer pool;
    EXPECT_FALSE(pool.fetch_databaseptr());
    open_pool(pool, path);
    TestContainer::DBPtr store = pool.fetch_databaseptr();
    ASSERT_TRUE(store);
    pool.putback_databaseptr(store);
    pool.close_all_databases();
    EXPECT_FALSE(pool.is_opened());
    EXPECT_FALSE(pool.fetch_databaseptr());
    pool.putback_databaseptr(TestContainer::DBPtr());
    // Nothing above is a failure worth a log line.
    internal_log(32, "end of test");
    ASSERT_TRUE(capture.wait_for("end of test"));
    EXPECT_EQ(1u, capture.lines().size());
}

TEST_F(DatabaseContainerTest, StorePutBackFirstComesOutFirst) {
    TestContainer pool;
    open_pool(pool, path);
    TestContainer::DBPtr a = pool.fetch_databaseptr();
    TestContainer::DBPtr b = pool.fetch_databaseptr();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // Put back in the order b, a and fetched as b, a: the idle list is a queue. A stack would give
    // a first.
    pool.putback_databaseptr(b);
    pool.putback_databaseptr(a);
    EXPECT_EQ(b, pool.fetch_databaseptr());
    EXPECT_EQ(a, pool.fetch_databaseptr());
    EXPECT_EQ(2, TestStore::created.load());
    EXPECT_EQ(SQLITE_ROW, a->count_tables());
    pool.putback_databaseptr(a);
    pool.putback_databaseptr(b);

    pool.close_all_databases();
    EXPECT_EQ(nullptr, a->native_connection());
    EXPECT_EQ(nullptr, b->native_connection());
}

TEST_F(DatabaseContainerTest, LeasePutsTheStoreBackOnEveryWayOut) {
    TestContainer pool;
    {
        TestContainer::Lease closed(pool);
        EXPECT_FALSE(closed);
    }
    open_pool(pool, path);
    const TestStore* lent = nullptr;
    {
        TestContainer::Lease lease(pool);
        ASSERT_TRUE(lease);
        // Kept for comparing addresses. The pool holds the store between leases, so no other store
        // can take this address meanwhile.
        lent = &*lease;
    }
    try {
        TestContainer::Lease lease(pool);
        EXPECT_EQ(lent, &*lease);
        throw std::runtime_error("the borrower failed");
    } catch (const std::runtime_error&) {
    }
    {
        TestContainer::Lease lease(pool);
        EXPECT_EQ(lent, &*lease);
        EXPECT_EQ(SQLITE_ROW, lease->count_tables());
        lease.drop();
        EXPECT_FALSE(lease);
    }
    // The dropped store was not kept: the next borrower gets a new one.
    TestContainer::Lease lease(pool);
    ASSERT_TRUE(lease);
    // Counted rather than compared by address, since a new object may get the memory of the
    // dropped one. One store served the three earlier open leases, the second is this one.
    EXPECT_EQ(2, TestStore::created.load());
}

TEST_F(DatabaseContainerTest, StoreReturnedAfterCloseIsClosedNotKept) {
    TestContainer pool;
    open_pool(pool, path);
    TestContainer::DBPtr lent = pool.fetch_databaseptr();
    ASSERT_TRUE(lent);
    pool.close_all_databases();
    ASSERT_NE(nullptr, lent->native_connection());
    pool.putback_databaseptr(lent);
    EXPECT_EQ(nullptr, lent->native_connection());

    open_pool(pool, path);
    TestContainer::DBPtr fresh = pool.fetch_databaseptr();
    ASSERT_TRUE(fresh);
    // lent still holds the returned store, so its address cannot be reused and the comparison is
    // meaningful.
    EXPECT_NE(lent, fresh);
    EXPECT_EQ(2, TestStore::created.load());
    pool.putback_databaseptr(fresh);
}

TEST_F(DatabaseContainerTest, FailedStoresAreDroppedAndLogged) {
    TestContainer pool;
    // SQLite creates a database file but not its parent directory, so the open fails with
    // SQLITE_CANTOPEN, which is 14.
    open_pool(pool, dir.file("missing/lumivex.db"));
    EXPECT_FALSE(pool.fetch_databaseptr());
    EXPECT_TRUE(capture.wait_for("fetch_databaseptr error[14]"));

    FailingContainer failing;
    open_pool(failing, path);
    EXPECT_FALSE(failing.fetch_databaseptr());
    EXPECT_TRUE(capture.wait_for("fetch_databaseptr error[1]"));
}

TEST_F(DatabaseContainerTest, KeyProviderIsAskedForEveryNewStore) {
    TestContainer unkeyed;
    open_pool(unkeyed, path);
    // A non-null start value proves that initialize wrote the null seen below, which is what a
    // pool without a provider passes.
    TestStore::last_key = "stale";
    ASSERT_TRUE(unkeyed.fetch_databaseptr());
    EXPECT_EQ(nullptr, TestStore::last_key);
    EXPECT_EQ(0, TestStore::last_key_len);

    int asked_with = -1;
    // The length is an in-out argument: it is 0 on entry, and the provider sets it to the key's
    // size, here 3.
    base::database::DatabaseKeyProvider provider = [&asked_with](int& len) -> const void* {
        asked_with = len;
        len = 3;
        return "key";
    };
    TestContainer keyed(provider);
    open_pool(keyed, path);
    // This build has no encryption, so a keyed store cannot be opened.
    EXPECT_FALSE(keyed.fetch_databaseptr());
    EXPECT_EQ(0, asked_with);
    EXPECT_EQ(3, TestStore::last_key_len);
    EXPECT_TRUE(capture.wait_for("fetch_databaseptr error[1]"));
}

TEST_F(DatabaseContainerTest, ProgressHandlerWatchesOnlyLentStores) {
    TestContainer pool;
    open_pool(pool, path);
    TestContainer::DBPtr store = pool.fetch_databaseptr();
    ASSERT_TRUE(store);
    pool.set_opened(false);
    EXPECT_EQ(SQLITE_INTERRUPT, store->count_tables());
    // After set_opened(false) alone a returned store stays open, unlike after close_all_databases,
    // and it runs again because the handler no longer watches it.
    pool.putback_databaseptr(store);
    EXPECT_EQ(SQLITE_ROW, store->count_tables());
    pool.set_opened(true);

    base::database::DatabaseContainer<ConnectionStore> connections;
    open_pool(connections, path);
    base::database::DatabaseContainer<ConnectionStore>::DBPtr other = connections.fetch_databaseptr();
    ASSERT_TRUE(other);
    connections.set_opened(false);
    EXPECT_EQ(SQLITE_INTERRUPT, other->native_connection()->execute_sql("SELECT 1"));
    connections.putback_databaseptr(other);
    EXPECT_EQ(0, other->native_connection()->execute_sql("SELECT 1"));
}

TEST_F(DatabaseContainerTest, ProgressHandlerWatchesTheSideConnectionToo) {
    base::database::DatabaseContainer<SideConnectionStore> pool;
    open_pool(pool, path);
    base::database::DatabaseContainer<SideConnectionStore>::DBPtr store = pool.fetch_databaseptr();
    ASSERT_TRUE(store);
    EXPECT_EQ(0, store->side().execute_sql("SELECT 1"));
    pool.close_all_databases();
    // sqlite3_interrupt affects only statements already running, so queries started after the
    // close need the handler, on both connections.
    EXPECT_EQ(SQLITE_INTERRUPT, store->native_connection()->execute_sql("SELECT 1"));
    EXPECT_EQ(SQLITE_INTERRUPT, store->side().execute_sql("SELECT 1"));
    pool.putback_databaseptr(store);
    EXPECT_EQ(nullptr, store->native_side_connection());

    open_pool(pool, path);
    store = pool.fetch_databaseptr();
    ASSERT_TRUE(store);
    pool.putback_databaseptr(store);
    // Back in the idle list, the store runs without the handler.
    pool.set_opened(false);
    EXPECT_EQ(0, store->side().execute_sql("SELECT 1"));
    pool.close_all_databases();
}

TEST_F(DatabaseContainerTest, CloseInterruptsRunningQueryOnAnotherThread) {
    TestContainer pool;
    open_pool(pool, path);
    std::promise<void> running;
    TestContainer::DBPtr lent;
    // The future is declared after the objects the lambda captures, so it is destroyed first, and
    // its destructor waits for the worker; those objects therefore outlive the thread. The worker
    // writes lent, and it is read here only after result.get().
    std::future<int> result = std::async(std::launch::async, [&] {
        lent = pool.fetch_databaseptr();
        if (!lent) {
            // The promise is set on this path too; otherwise the wait below would never end.
            running.set_value();
            return -1;
        }
        running.set_value();
        int ret = lent->run_endless_query();
        pool.putback_databaseptr(lent);
        return ret;
    });
    running.get_future().wait();
    // The promise is set before the query starts, and the pause gives the query time to be running
    // when the pool closes. A query that starts later is interrupted as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pool.close_all_databases();
    ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(30)));
    EXPECT_EQ(SQLITE_INTERRUPT, result.get());
    ASSERT_TRUE(lent);
    EXPECT_EQ(nullptr, lent->native_connection());
    EXPECT_FALSE(pool.fetch_databaseptr());
}

TEST_F(DatabaseContainerTest, ConcurrentBorrowersEachGetTheirOwnStore) {
    {
        RawDatabase setup(path);
        // The journal mode is stored in the file, so the pool's connections inherit WAL from this
        // setup connection, which is gone before the threads start.
        ASSERT_EQ(SQLITE_OK, setup.exec("pragma journal_mode=wal; CREATE TABLE t(x)"));
    }
    TestContainer pool;
    open_pool(pool, path);
    const int threads = 4;
    const int rounds = 50;
    std::atomic<int> failures(0);
    std::vector<std::thread> borrowers;
    for (int i = 0; i < threads; ++i) {
        borrowers.emplace_back([&] {
            for (int round = 0; round < rounds; ++round) {
                TestContainer::DBPtr store = pool.fetch_databaseptr();
                if (!store) {
                    ++failures;
                    continue;
                }
                if (store->count_tables() != SQLITE_ROW) {
                    ++failures;
                }
                pool.putback_databaseptr(store);
            }
        });
    }
    for (auto& t : borrowers) {
        t.join();
    }
    EXPECT_EQ(0, failures.load());
    // Four threads hold at most one store each, so their 200 loans need no more than 4 stores if
    // returned ones are reused. Fewer will do when the threads do not overlap.
    EXPECT_LE(TestStore::created.load(), threads);
    EXPECT_GE(TestStore::created.load(), 1);
    pool.close_all_databases();
}

}  // namespace quendra::drovik::lumivex::test
