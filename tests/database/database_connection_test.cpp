/*
 * Tests SqliteConnection against real database files: opening, keys, transactions, collation,
 * table lookup, closing and waiting on locks. The tests drive the connection through its own
 * methods, then often look at the file through a separate RawDatabase handle, so that a result
 * does not rest on the connection's word alone. Failures are checked twice, by the returned code
 * and by the line that reaches the log capture. The read-only case runs in a child process under
 * another user.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "base/database/database_connection.h"
#include "base/database/database_statement.h"
#include "database_test_support.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace quendra::drovik::lumivex::test {

namespace {

// Opens `path` as an unprivileged user and reports the result code, whether
// the connection ended closed and whether the read-only line was logged:
// "8 closed logged". Empty when privileges could not be dropped.
std::string open_as_unprivileged(const std::string& path) {
    return run_unprivileged([&] {
        // Started inside the child, because threads of the parent do not live on in a forked
        // process.
        QueuesRunning queues;
        LogCapture capture;
        capture.install();
        boost::shared_ptr<base::database::SqliteConnection> connection(new base::database::SqliteConnection());
        // The code is carried back as text, since the child's variables are out of the parent's
        // reach. The 8 expected by the test is SQLITE_READONLY.
        int ret = connection->initialize(true, path.c_str(), nullptr, 0);
        bool logged = capture.wait_for("database is readonly path[" + path + "]");
        return std::to_string(ret) + (connection->native_connection() == nullptr ? " closed" : " open") +
               (logged ? " logged" : " silent");
    });
}

// Gives the suite its name; path, dir, capture and open_connection used by the tests come from the
// fixture.
class SqliteConnectionTest : public DatabaseFileFixture {};

}  // namespace

TEST_F(SqliteConnectionTest, WritesSurviveCloseAndReopen) {
    boost::shared_ptr<base::database::SqliteConnection> first = open_connection(path);
    ASSERT_TRUE(first);
    // One call may hold several statements separated by semicolons; they run in order.
    EXPECT_EQ(0, first->execute_sql("CREATE TABLE t(k TEXT, v INTEGER); INSERT INTO t VALUES('one', 1);"));
    EXPECT_EQ(0, first->begin_write_transaction());
    EXPECT_EQ(0, first->execute_sql("INSERT INTO t VALUES('two', 2)"));
    EXPECT_EQ(0, first->commit_transaction());
    EXPECT_EQ(0, first->begin_write_transaction());
    EXPECT_EQ(0, first->execute_sql("INSERT INTO t VALUES('three', 3)"));
    // Undoes the insert of 'three', which must therefore be missing from the file when it is read
    // below.
    EXPECT_EQ(0, first->rollback_transaction());
    EXPECT_EQ(0, first->close());
    EXPECT_EQ(nullptr, first->native_connection());
    // Closing a connection that is already closed counts as success.
    EXPECT_EQ(0, first->close());

    // Reads through a handle of its own, so it sees what actually reached the file.
    RawDatabase check(path, SQLITE_OPEN_READONLY);
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), check.column("SELECT k FROM t ORDER BY v"));

    boost::shared_ptr<base::database::SqliteConnection> second = open_connection(path);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->table_existed("t"));
    EXPECT_EQ(0, second->begin_read_transaction());
    EXPECT_EQ(0, second->execute_sql("SELECT * FROM t"));
    // A read transaction is ended with the same commit call as a write transaction.
    EXPECT_EQ(0, second->commit_transaction());
}

TEST_F(SqliteConnectionTest, WalJournalSeenFromSecondConnection) {
    boost::shared_ptr<base::database::SqliteConnection> connection = open_connection(path);
    ASSERT_TRUE(connection);
    EXPECT_EQ(0, connection->execute_sql("pragma journal_mode=wal"));
    EXPECT_EQ(0, connection->execute_sql("CREATE TABLE t(x); INSERT INTO t VALUES(1);"));
    // In WAL mode new pages go to this side file first, and it exists while the connection is
    // open.
    EXPECT_TRUE(boost::filesystem::exists(path + "-wal"));
    {
        RawDatabase check(path);
        EXPECT_EQ("wal", check.value("pragma journal_mode"));
        EXPECT_EQ("1", check.value("SELECT count(*) FROM t"));
    }
    EXPECT_EQ(0, connection->close());
    // The journal mode is stored in the database file itself, so a new handle reports WAL although
    // it never asked for it.
    RawDatabase again(path);
    EXPECT_EQ("wal", again.value("pragma journal_mode"));
}

// No queues run in this process before the fork: the child starts its own.
TEST(SqliteConnectionReadOnly, ReadOnlyDatabaseIsRefusedAndClosed) {
    TempDir dir;
    std::string path = dir.file("lumivex.db");
    {
        // The scope ends this handle before the permissions change, so that the table is in the
        // file by then.
        RawDatabase create(path);
        ASSERT_EQ(SQLITE_OK, create.exec("CREATE TABLE t(x)"));
    }
    // Other users may enter the directory and read the file, but not write it. Root is not held
    // back by these bits, which is why the open has to happen as an unprivileged user.
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    ASSERT_EQ(0, chmod(path.c_str(), 0444));
    std::string report = open_as_unprivileged(path);
    if (report.empty()) {
        GTEST_SKIP() << "cannot switch to an unprivileged user here";
    }
    EXPECT_EQ("8 closed logged", report);
}

TEST_F(SqliteConnectionTest, FailedPreconditionsAreRefusedAndLogged) {
    boost::shared_ptr<base::database::SqliteConnection> connection(new base::database::SqliteConnection());
    // A null path is refused, which leaves the connection unopened for the four calls that follow.
    // Each of them needs an open database and must fail with one log line of its own, making five
    // in total.
    EXPECT_EQ(1, connection->initialize(true, nullptr, nullptr, 0));
    EXPECT_EQ(1, connection->execute_sql("SELECT 1"));
    EXPECT_EQ(1, connection->begin_write_transaction());
    EXPECT_FALSE(connection->table_existed("t"));
    EXPECT_EQ(1, connection->encrypt_rekey("k", 1));
    EXPECT_TRUE(capture.wait_for_count(5));
    EXPECT_EQ(5u, capture.count_containing("ASSERT FAIL @ "));
    // Repository-relative: a log never shows the build machine's paths.
    EXPECT_TRUE(capture.contains("ASSERT FAIL @ src/base/database/database_connection.cpp("));

    ASSERT_EQ(0, connection->initialize(false, dir.file("a.db").c_str(), nullptr, 0));
    sqlite3* first = connection->native_connection();
    // An open connection refuses a second initialize and keeps its first database: the handle is
    // the same and statements still run on a.db.
    EXPECT_EQ(1, connection->initialize(true, dir.file("b.db").c_str(), nullptr, 0));
    EXPECT_EQ(first, connection->native_connection());
    EXPECT_EQ(0, connection->execute_sql("CREATE TABLE t(x)"));
    // On an open connection the null argument itself is the reason for the refusal.
    EXPECT_EQ(1, connection->execute_sql(nullptr));
    EXPECT_FALSE(connection->table_existed(nullptr));
}

TEST_F(SqliteConnectionTest, KeysAreRefusedWithoutEncryption) {
    boost::shared_ptr<base::database::SqliteConnection> connection(new base::database::SqliteConnection());

    // A null key, or one of length 0, is no key at all.
    ASSERT_EQ(0, connection->initialize(true, path.c_str(), "secret", 0));
    ASSERT_EQ(0, connection->close());
    ASSERT_EQ(0, connection->initialize(true, path.c_str(), nullptr, 5));
    // The connection was opened without a key and works, but setting one afterwards must fail
    // where SQLite has no encryption.
    EXPECT_NE(0, connection->encrypt_rekey("secret", 6));
    ASSERT_EQ(0, connection->close());
    ASSERT_TRUE(capture.wait_for("sqlite3_rekey"));
    // The single line is the failed rekey: the two opens that ignored their key arguments logged
    // nothing.
    EXPECT_EQ(1u, capture.lines().size());

    // A real key that cannot be applied must fail the open rather than leave an unencrypted
    // database in use. The handle is closed again, so the keyless initialize at the end can reuse
    // the object.
    EXPECT_EQ(1, connection->initialize(true, path.c_str(), "secret", 6));
    EXPECT_EQ(nullptr, connection->native_connection());
    ASSERT_TRUE(capture.wait_for("SqliteConnection::initialize sqlite3_key error[1]"));
    // The log may say that the key call failed but must not contain the key's text.
    for (const auto& line : capture.lines()) {
        EXPECT_EQ(std::string::npos, line.text.find("secret")) << line.text;
    }
    EXPECT_EQ(0, connection->initialize(true, path.c_str(), nullptr, 0));
}

TEST_F(SqliteConnectionTest, FailedOpenLeavesConnectionReusable) {
    boost::shared_ptr<base::database::SqliteConnection> connection(new base::database::SqliteConnection());
    // SQLite can create a missing file but not a missing directory, so the open fails with
    // SQLITE_CANTOPEN, which is the 14 in the log.
    EXPECT_EQ(SQLITE_CANTOPEN, connection->initialize(true, dir.file("missing/lumivex.db").c_str(), nullptr, 0));
    EXPECT_EQ(nullptr, connection->native_connection());
    EXPECT_TRUE(capture.wait_for("SqliteConnection::initialize sqlite3_open_v2 error[14]"));

    // Without permission to create, a missing file is an error and must stay missing. The same
    // call succeeds further down, once initialize has created the file.
    EXPECT_EQ(SQLITE_CANTOPEN, connection->initialize_without_create(true, path.c_str(), nullptr, 0));
    EXPECT_FALSE(boost::filesystem::exists(path));
    ASSERT_EQ(0, connection->initialize(true, path.c_str(), nullptr, 0));
    EXPECT_EQ(0, connection->execute_sql("CREATE TABLE t(x)"));
    EXPECT_EQ(0, connection->close());
    EXPECT_EQ(0, connection->initialize_without_create(true, path.c_str(), nullptr, 0));
    EXPECT_TRUE(connection->table_existed("t"));
}

TEST_F(SqliteConnectionTest, FileNamesAreNeverUris) {
    char previous[4096];
    // The name under test has to be relative to begin with "file:", so the test moves into its
    // temporary directory and remembers where it was.
    ASSERT_NE(nullptr, getcwd(previous, sizeof(previous)));
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    // As a URI this would open plain.db read-only.
    boost::shared_ptr<base::database::SqliteConnection> connection = open_connection("file:plain.db?mode=ro");
    // The outcome is kept and checked only after the way back: the working directory is shared by
    // the whole process, and a fatal failure in between would leave later tests in the wrong
    // place.
    bool created = false;
    if (connection) {
        EXPECT_EQ(0, connection->execute_sql("CREATE TABLE t(x)"));
        EXPECT_EQ(0, connection->close());
        created = boost::filesystem::exists(dir.file("file:plain.db?mode=ro"));
    }
    ASSERT_EQ(0, chdir(previous));
    EXPECT_TRUE(created);
    EXPECT_FALSE(boost::filesystem::exists(dir.file("plain.db")));
}

TEST_F(SqliteConnectionTest, CollationIsByteOrder) {
    boost::shared_ptr<base::database::SqliteConnection> connection = open_connection(path);
    ASSERT_TRUE(connection);
    // The collation has to be registered by the connection, or this statement would fail. The rows
    // differ by case, a trailing space, length and a non-ASCII byte.
    ASSERT_EQ(0, connection->execute_sql("CREATE TABLE t(name TEXT COLLATE quendradroviksort);"
                                         "INSERT INTO t VALUES('b'),('ab'),('a'),('B'),(''),('\xC3\xA9'),('a ');"));
    base::database::SqliteStatement statement(connection);
    ASSERT_EQ(0, statement.prepare("SELECT group_concat(name, '|') AS names FROM (SELECT name FROM t ORDER BY name)"));
    ASSERT_EQ(SQLITE_ROW, statement.exec());
    std::string names;
    EXPECT_EQ(0, statement.get_string("names", names));
    // The bar in front follows the empty name, which sorts first. B (0x42) comes before a (0x61),
    // "a" before "a " as its prefix, "a " before "ab" because a space is 0x20, and the byte 0xC3
    // comes last.
    EXPECT_EQ("|B|a|a |ab|b|\xC3\xA9", names);
    statement.close();

    // The result is exactly -1, 0 or 1. 0xFF sorts after a, so bytes have to be compared as
    // unsigned, and a null pointer counts as empty text whatever length comes with it.
    struct Case {
        const char* a;
        int a_len;
        const char* b;
        int b_len;
        int expected;
    } cases[] = {
        {"a", 1, "ab", 2, -1}, {"ab", 2, "a", 1, 1},   {"b", 1, "ab", 2, 1}, {"B", 1, "a", 1, -1},
        {"a", 1, "a", 1, 0},   {"\xFF", 1, "a", 1, 1}, {nullptr, 0, "", 0, 0}, {nullptr, 3, "a", 1, -1},
        {"a", 1, nullptr, 0, 1}, {nullptr, 0, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, base::database::cache_file_cmp(nullptr, c.a_len, c.a, c.b_len, c.b))
            << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
    }
}

TEST_F(SqliteConnectionTest, TableExistedOnlyForTables) {
    boost::shared_ptr<base::database::SqliteConnection> connection = open_connection(path);
    ASSERT_TRUE(connection);
    // Makes a table, an index, a view and a virtual table to tell apart. The virtual table can
    // only be created if the connection has registered the lshcode tokenizer.
    ASSERT_EQ(0, connection->execute_sql("CREATE TABLE image_filelist(fid INTEGER);"
                                         "CREATE INDEX idx_fid ON image_filelist(fid);"
                                         "CREATE VIEW v_files AS SELECT fid FROM image_filelist;"
                                         "CREATE VIRTUAL TABLE lsh_code_table USING fts5(lsh, vector, tokenize=\"lshcode\");"));
    EXPECT_TRUE(connection->table_existed("image_filelist"));
    EXPECT_TRUE(connection->table_existed("lsh_code_table"));
    // The name must match in case, although SQLite itself ignores case in table names.
    EXPECT_FALSE(connection->table_existed("IMAGE_FILELIST"));
    EXPECT_FALSE(connection->table_existed("missing"));
    EXPECT_FALSE(connection->table_existed("idx_fid"));
    EXPECT_FALSE(connection->table_existed("v_files"));
    // The quotes are part of the name being looked up and must not change the query; read as SQL,
    // the condition would be true for every row.
    EXPECT_FALSE(connection->table_existed("x' OR '1'='1"));
    // table_existed's own statement is gone: the connection closes at once.
    EXPECT_EQ(0, connection->close());

    // This object is not held by a shared_ptr. table_existed then answers false even for a table
    // that exists, and logs the exception instead of letting it out.
    base::database::SqliteConnection unowned;
    ASSERT_EQ(0, unowned.initialize(true, path.c_str(), nullptr, 0));
    EXPECT_FALSE(unowned.table_existed("image_filelist"));
    EXPECT_TRUE(capture.wait_for("SqliteConnection::table_existed exception["));
}

TEST_F(SqliteConnectionTest, ExecuteSqlResults) {
    boost::shared_ptr<base::database::SqliteConnection> connection = open_connection(path);
    ASSERT_TRUE(connection);
    // Rows returned by a SELECT are ignored and do not turn the result into an error.
    EXPECT_EQ(0, connection->execute_sql("CREATE TABLE t(x UNIQUE); INSERT INTO t VALUES(1); SELECT * FROM t;"));
    EXPECT_EQ(SQLITE_ERROR, connection->execute_sql("SELEC 1"));
    EXPECT_TRUE(capture.wait_for("SqliteConnection::execute_sql sqlite3_exec error[1][near \"SELEC\": syntax error]"));
    // SQLite's own result code comes back, here 19 for the repeated value in the UNIQUE column,
    // and its message goes to the log.
    EXPECT_EQ(SQLITE_CONSTRAINT, connection->execute_sql("INSERT INTO t VALUES(1)"));
    EXPECT_TRUE(capture.wait_for("error[19][UNIQUE constraint failed: t.x]"));
}

TEST_F(SqliteConnectionTest, CloseWhileStatementPreparedKeepsConnection) {
    boost::shared_ptr<base::database::SqliteConnection> connection = open_connection(path);
    ASSERT_TRUE(connection);
    // Declared after the connection, so it is destroyed first.
    base::database::SqliteStatement statement(connection);
    ASSERT_EQ(0, statement.prepare("SELECT 1 AS one"));
    // SQLite refuses to close while a statement is still prepared. The connection must then keep
    // its handle, or the statement below could not run and the later close would have nothing to
    // close.
    EXPECT_EQ(SQLITE_BUSY, connection->close());
    EXPECT_TRUE(capture.wait_for("SqliteConnection::close sqlite3_close error[5]"));
    ASSERT_NE(nullptr, connection->native_connection());
    EXPECT_EQ(SQLITE_ROW, statement.exec());
    // Finishing the statement first is what allows the connection to close.
    EXPECT_EQ(0, statement.close());
    EXPECT_EQ(0, connection->close());
    EXPECT_EQ(nullptr, connection->native_connection());
}

TEST_F(SqliteConnectionTest, LockedDatabaseIsRetriedAboutHalfASecond) {
    boost::shared_ptr<base::database::SqliteConnection> holder = open_connection(path);
    boost::shared_ptr<base::database::SqliteConnection> writer = open_connection(path);
    ASSERT_TRUE(holder && writer);
    ASSERT_EQ(0, holder->execute_sql("pragma journal_mode=wal; CREATE TABLE t(x);"));

    // No row is written here, yet the other connection finds the database busy: beginning a write
    // transaction takes the write lock at once.
    ASSERT_EQ(0, holder->begin_write_transaction());
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(SQLITE_BUSY, writer->execute_sql("INSERT INTO t VALUES(1)"));
    auto waited = std::chrono::steady_clock::now() - started;
    // 51 retries of 10 ms each; generous bounds, this is no speed measurement.
    EXPECT_GE(waited, std::chrono::milliseconds(450));
    EXPECT_LT(waited, std::chrono::seconds(20));
    // The handler gives up after its last retry and says so, and the statement then returns
    // SQLITE_BUSY to its caller.
    EXPECT_TRUE(capture.wait_for("sqlite_timeout_handler retry times > 51 ->failed"));

    // A lock released within the retries lets the write through.
    std::thread release([&] {
        // About 10 of the 51 retries pass before the commit, which leaves plenty in hand on a slow
        // machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(0, holder->commit_transaction());
    });
    EXPECT_EQ(0, writer->execute_sql("INSERT INTO t VALUES(2)"));
    // The thread uses holder by reference and must have ended before the test goes on; a
    // std::thread destroyed without a join would also end the process.
    release.join();
    RawDatabase check(path);
    // Only 2 is there: the insert of 1 failed on the lock and left nothing behind.
    EXPECT_EQ("2", check.value("SELECT group_concat(x) FROM t"));
}

}  // namespace quendra::drovik::lumivex::test
