#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/database/database_connection.h"
#include "base/database/database_transaction.h"
#include "database_test_support.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/raw_database.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

namespace {

class SqliteTransactionTest : public ConnectionFixture {
protected:
    void SetUp() override {
        ConnectionFixture::SetUp();
        // A deferred foreign key fails the commit, not the insert.
        ASSERT_EQ(0, connection->execute_sql("PRAGMA foreign_keys = ON;"
                                             "CREATE TABLE p(id INTEGER PRIMARY KEY);"
                                             "CREATE TABLE t(x, pid REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED);"
                                             "INSERT INTO t(x) VALUES('before');"));
    }

    // The rows of t as a second connection sees them once the guard is gone.
    std::vector<std::string> rows_after(const std::function<void(base::database::SqliteTransaction&)>& body) {
        {
            base::database::SqliteTransaction transaction(*connection);
            body(transaction);
        }
        RawDatabase check(path, SQLITE_OPEN_READONLY);
        return check.column("SELECT x FROM t ORDER BY rowid");
    }
};

}  // namespace

TEST_F(SqliteTransactionTest, RollsBackUnlessCommitted) {
    const std::vector<std::string> before = {"before"};
    const std::vector<std::string> written = {"before", "new"};
    struct Case {
        const char* name;
        std::function<void(base::database::SqliteTransaction&)> body;
        std::vector<std::string> rows;
    } cases[] = {
        {"committed",
         [&](base::database::SqliteTransaction& t) {
             ASSERT_EQ(0, t.begin());
             ASSERT_EQ(0, connection->execute_sql("INSERT INTO t(x) VALUES('new')"));
             ASSERT_EQ(0, t.commit());
         },
         written},
        {"left without a commit",
         [&](base::database::SqliteTransaction& t) {
             ASSERT_EQ(0, t.begin());
             ASSERT_EQ(0, connection->execute_sql("INSERT INTO t(x) VALUES('new')"));
         },
         before},
        {"commit refused by the database",
         [&](base::database::SqliteTransaction& t) {
             ASSERT_EQ(0, t.begin());
             ASSERT_EQ(0, connection->execute_sql("INSERT INTO t(x, pid) VALUES('new', 404)"));
             EXPECT_EQ(SQLITE_CONSTRAINT, t.commit() & 0xff);
             EXPECT_TRUE(connection->in_transaction());
         },
         before},
        {"never begun: a write of its own stays",
         [&](base::database::SqliteTransaction& t) {
             EXPECT_FALSE(t.is_begun());
             ASSERT_EQ(0, connection->execute_sql("INSERT INTO t(x) VALUES('new')"));
         },
         written},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rows, rows_after(c.body));
        EXPECT_FALSE(connection->in_transaction());
        ASSERT_EQ(0, connection->execute_sql("DELETE FROM t WHERE x <> 'before'"));
    }
}

TEST_F(SqliteTransactionTest, AFailedBeginStillRollsBackWhatIsOpen) {
    // The begin fails inside a transaction someone else left open; the
    // guard ends that one too, so the connection is usable again.
    ASSERT_EQ(0, connection->begin_write_transaction());
    ASSERT_EQ(0, connection->execute_sql("INSERT INTO t(x) VALUES('left open')"));
    EXPECT_EQ((std::vector<std::string>{"before"}), rows_after([](base::database::SqliteTransaction& t) {
                  EXPECT_NE(0, t.begin());
                  EXPECT_TRUE(t.is_begun());
              }));
    EXPECT_FALSE(connection->in_transaction());
}

TEST_F(SqliteTransactionTest, ATransactionSqliteEndedIsNotRolledBackAgain) {
    // SQLite ends a transaction itself after some errors; a second rollback
    // would fail and log.
    EXPECT_EQ((std::vector<std::string>{"before"}), rows_after([&](base::database::SqliteTransaction& t) {
                  ASSERT_EQ(0, t.begin());
                  ASSERT_EQ(0, connection->execute_sql("INSERT INTO t(x) VALUES('new')"));
                  ASSERT_EQ(0, connection->rollback_transaction());
              }));
    internal_log(LOG_CLASS_INFO, "end of test");
    ASSERT_TRUE(capture.wait_for("end of test"));
    EXPECT_EQ(1u, capture.lines().size());
}

}  // namespace quendra::drovik::lumivex::test
