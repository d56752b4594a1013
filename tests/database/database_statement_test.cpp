/*
 * Checks a statement wrapper against a real SQLite file: binding by parameter name, stepping,
 * reading columns by name or index, and using a statement again after a reset or an error. The
 * fixture supplies an open connection and the table t. The wrapper's own refusals return 1 and
 * failed column lookups give -1, while SQLite's codes pass through, such as SQLITE_ROW and
 * SQLITE_DONE from exec. The usual order is prepare, bind, exec, read, reset and finally close,
 * with the statement closed before its connection. Several tests then use a separate raw
 * connection, either to check what was stored or to change the schema from outside.
 */
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/database/database_connection.h"
#include "base/database/database_statement.h"
#include "database_test_support.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

namespace {

class SqliteStatementTest : public ConnectionFixture {
protected:
    void SetUp() override {
        ConnectionFixture::SetUp();
        // UNIQUE on fid is what makes a repeated insert fail with SQLITE_CONSTRAINT below. The
        // other columns accept NULL, so a test may bind :fid alone.
        ASSERT_EQ(0, connection->execute_sql(
                         "CREATE TABLE t(fid INTEGER UNIQUE, small INTEGER, ratio REAL, name TEXT, data BLOB)"));
    }
};

const char kInsert[] = "INSERT INTO t(fid, small, ratio, name, data) VALUES(:fid, :small, :ratio, :name, :data)";

}  // namespace

TEST_F(SqliteStatementTest, ValuesRoundTripByNameThroughTheFile) {
    base::database::SqliteStatement insert(connection);
    ASSERT_EQ(0, insert.prepare(kInsert));
    // The length 7 is given because the text holds a NUL; without it the string would end after
    // the v.
    const std::string bytes("v\0[1,2]", 7);
    {
        // The bound bytes must not depend on the caller's buffer after the call.
        std::unique_ptr<std::vector<char>> buffer(new std::vector<char>(bytes.begin(), bytes.end()));
        EXPECT_EQ(0, insert.bind_blob(":data", buffer->data(), static_cast<int>(buffer->size())));
    }
    EXPECT_EQ(0, insert.bind_int64(":fid", 1234567890123LL));
    EXPECT_EQ(0, insert.bind_int32(":small", -7));
    EXPECT_EQ(0, insert.bind_double(":ratio", 0.25));
    EXPECT_EQ(0, insert.bind_string(":name", "\xE4\xB8\xAD name"));
    EXPECT_EQ(SQLITE_DONE, insert.exec());
    EXPECT_EQ(0, insert.reset());
    // The reset also unbound the other parameters, so this row gets NULL in small, ratio and data
    // as well.
    EXPECT_EQ(0, insert.bind_int64(":fid", 2));
    EXPECT_EQ(0, insert.bind_null(":name"));
    EXPECT_EQ(SQLITE_DONE, insert.exec());
    EXPECT_EQ(0, insert.close());
    EXPECT_EQ(0, connection->close());

    boost::shared_ptr<base::database::SqliteConnection> reopened = open_connection(path);
    ASSERT_TRUE(reopened);
    base::database::SqliteStatement select(reopened);
    ASSERT_EQ(0, select.prepare("SELECT fid, small, ratio, name, data FROM t ORDER BY fid DESC"));
    ASSERT_EQ(SQLITE_ROW, select.exec());
    // Storage classes, read before the values: a read as text turns
    // the blob into a text.
    const std::pair<const char*, int> types[] = {
        {"fid", SQLITE_INTEGER}, {"ratio", SQLITE_FLOAT}, {"name", SQLITE_TEXT}, {"data", SQLITE_BLOB}};
    for (const auto& column : types) {
        int type = -1;
        EXPECT_EQ(0, select.get_type(column.first, type));
        EXPECT_EQ(column.second, type) << column.first;
    }
    int missing = -1;
    EXPECT_EQ(1, select.get_type("nothing", missing));
    EXPECT_EQ(-1, missing);
    long long fid = 0;
    int small = 0;
    double ratio = 0;
    std::string name, data;
    EXPECT_EQ(0, select.get_int64("fid", fid));
    EXPECT_EQ(0, select.get_int32("small", small));
    EXPECT_EQ(0, select.get_double("ratio", ratio));
    EXPECT_EQ(0, select.get_string("name", name));
    // The 7 bytes come back whole, so the length of the value cannot be taken from its first NUL.
    EXPECT_EQ(0, select.get_string("data", data));
    EXPECT_EQ(1234567890123LL, fid);
    EXPECT_EQ(-7, small);
    EXPECT_EQ(0.25, ratio);
    EXPECT_EQ("\xE4\xB8\xAD name", name);
    EXPECT_EQ(bytes, data);
    double by_index = 0;
    // Column indexes start at 0 in select order: fid 0, small 1, ratio 2, name 3, data 4.
    EXPECT_EQ(0, select.get_double(2, by_index));
    EXPECT_EQ(0.25, by_index);
    long long fid_at = 0;
    int small_at = 0;
    int type_at = -1;
    std::string name_at;
    EXPECT_EQ(0, select.get_int64(0, fid_at));
    EXPECT_EQ(0, select.get_int32(1, small_at));
    EXPECT_EQ(0, select.get_string(3, name_at));
    EXPECT_EQ(0, select.get_type(2, type_at));
    EXPECT_EQ(1234567890123LL, fid_at);
    EXPECT_EQ(-7, small_at);
    EXPECT_EQ("\xE4\xB8\xAD name", name_at);
    EXPECT_EQ(SQLITE_FLOAT, type_at);

    // The second row: NULL columns.
    ASSERT_EQ(SQLITE_ROW, select.exec());
    // The seeds show how a NULL is read: a string is left as it was, while an integer is
    // overwritten with 0. Both calls return 0, so it takes get_type to tell a NULL from a stored
    // 0.
    name = "kept";
    small = 99;
    EXPECT_EQ(0, select.get_string("name", name));
    EXPECT_EQ("kept", name);
    int null_type = -1;
    EXPECT_EQ(0, select.get_type("name", null_type));
    EXPECT_EQ(SQLITE_NULL, null_type);
    EXPECT_EQ(0, select.get_int32("small", small));
    EXPECT_EQ(0, small);
    EXPECT_EQ(SQLITE_DONE, select.exec());

    RawDatabase check(path);
    EXPECT_EQ("76005B312C325D", check.value("SELECT hex(data) FROM t WHERE fid = 1234567890123"));
}

TEST_F(SqliteStatementTest, FailedPreconditionsAreRefusedAndChangeNothing) {
    base::database::SqliteStatement statement(connection);
    int out = 42;
    double d = 4.5;
    EXPECT_EQ(1, statement.exec());
    EXPECT_EQ(1, statement.reset());
    EXPECT_EQ(1, statement.bind_int32(":fid", 1));
    EXPECT_EQ(1, statement.get_int32("fid", out));
    EXPECT_EQ(1, statement.prepare(nullptr));
    // One log line is awaited for each of the five refused calls. Clearing afterwards lets the
    // next count start from zero.
    ASSERT_TRUE(capture.wait_for_count(5));
    capture.clear();

    ASSERT_EQ(0, statement.prepare("SELECT fid, fid AS dup, name AS dup FROM t WHERE fid = :fid"));
    // A second prepare is refused and leaves the first statement in place, as the column lookups
    // further down show.
    EXPECT_EQ(1, statement.prepare("SELECT 1"));
    EXPECT_EQ(1, statement.bind_int32(":missing", 1));
    // A parameter name includes its colon. Null text and zero-length blobs are refused as well,
    // not turned into NULL; bind_null is the call for that.
    EXPECT_EQ(1, statement.bind_int32("fid", 1));
    EXPECT_EQ(1, statement.bind_int64(nullptr, 1));
    EXPECT_EQ(1, statement.bind_string(":fid", nullptr));
    EXPECT_EQ(1, statement.bind_blob(":fid", "x", 0));
    EXPECT_EQ(1, statement.bind_blob(":fid", nullptr, 1));
    EXPECT_EQ(1, statement.get_int32("FID", out));
    EXPECT_EQ(1, statement.get_int32(nullptr, out));
    // Three columns give valid indexes 0 to 2, so -1 and 3 lie just outside.
    EXPECT_EQ(1, statement.get_double(-1, d));
    EXPECT_EQ(1, statement.get_double(3, d));
    long long wide = 43;
    std::string text = "kept";
    EXPECT_EQ(1, statement.get_int32(3, out));
    EXPECT_EQ(1, statement.get_int64(-1, wide));
    EXPECT_EQ(1, statement.get_string(3, text));
    EXPECT_EQ(1, statement.get_type(-1, out));
    EXPECT_EQ(42, out);
    EXPECT_EQ(4.5, d);
    EXPECT_EQ(43, wide);
    EXPECT_EQ("kept", text);
    EXPECT_TRUE(capture.wait_for_count(15));
    EXPECT_EQ(15u, capture.count_containing("ASSERT FAIL @ "));
    EXPECT_TRUE(capture.contains("ASSERT FAIL @ src/base/database/database_statement.cpp("));

    EXPECT_EQ(0, statement.get_column_index_by_name("fid"));
    // Two columns are called dup, at 1 and 2, and the first match wins. Names must match exactly,
    // in case and in length.
    EXPECT_EQ(1, statement.get_column_index_by_name("dup"));
    EXPECT_EQ(-1, statement.get_column_index_by_name("Fid"));
    EXPECT_EQ(-1, statement.get_column_index_by_name("fi"));
    EXPECT_EQ(-1, statement.get_column_index_by_name(nullptr));

    EXPECT_EQ(0, statement.close());
    EXPECT_EQ(0, statement.close());
    EXPECT_EQ(-1, statement.get_column_index_by_name("fid"));

    boost::shared_ptr<base::database::SqliteConnection> closed(new base::database::SqliteConnection());
    base::database::SqliteStatement on_closed(closed);
    EXPECT_EQ(1, on_closed.prepare("SELECT 1"));
    // The extra parentheses keep this from being parsed as the declaration of a function.
    base::database::SqliteStatement on_nothing((boost::shared_ptr<base::database::SqliteConnection>()));
    EXPECT_EQ(1, on_nothing.prepare("SELECT 1"));
}

TEST_F(SqliteStatementTest, PrepareErrorIsLoggedWithItsSql) {
    base::database::SqliteStatement statement(connection);
    EXPECT_EQ(SQLITE_ERROR, statement.prepare("SELECT nope FROM t"));
    EXPECT_TRUE(capture.wait_for("SqliteStatement::prepare sqlite3_prepare_v2[SELECT nope FROM t] error[1]"));
    // The failed prepare leaves the object unprepared, so exec is refused, but prepare may be
    // called again without a close.
    EXPECT_EQ(1, statement.exec());
    EXPECT_EQ(0, statement.prepare("SELECT name FROM t"));
}

TEST_F(SqliteStatementTest, ResetLeavesNothingBound) {
    base::database::SqliteStatement statement(connection);
    // :v appears twice but is one parameter. With 5 bound the row is 0, 5; after the reset it is
    // 1, NULL. sqlite3_reset by itself keeps the bindings, so they have to be cleared separately.
    ASSERT_EQ(0, statement.prepare("SELECT :v IS NULL AS unbound, :v AS v"));
    ASSERT_EQ(0, statement.bind_int32(":v", 5));
    ASSERT_EQ(SQLITE_ROW, statement.exec());
    int unbound = -1, v = 0;
    EXPECT_EQ(0, statement.get_int32("unbound", unbound));
    EXPECT_EQ(0, statement.get_int32("v", v));
    EXPECT_EQ(0, unbound);
    EXPECT_EQ(5, v);
    EXPECT_EQ(0, statement.reset());
    ASSERT_EQ(SQLITE_ROW, statement.exec());
    EXPECT_EQ(0, statement.get_int32("unbound", unbound));
    EXPECT_EQ(1, unbound);
    EXPECT_EQ(1, statement.get_column_index_by_name("v"));
}

TEST_F(SqliteStatementTest, ResetAfterFailedStepReportsItAndRecovers) {
    base::database::SqliteStatement insert(connection);
    ASSERT_EQ(0, insert.prepare(kInsert));
    ASSERT_EQ(0, insert.bind_int64(":fid", 1));
    ASSERT_EQ(SQLITE_DONE, insert.exec());
    ASSERT_EQ(0, insert.reset());
    ASSERT_EQ(0, insert.bind_int64(":fid", 1));
    EXPECT_EQ(SQLITE_CONSTRAINT, insert.exec());
    EXPECT_TRUE(capture.wait_for("SqliteStatement::exec sqlite3_step error[19]"));
    // sqlite3_reset repeats the failed step's error; the statement is still
    // prepared again with nothing bound.
    EXPECT_EQ(SQLITE_CONSTRAINT, insert.reset());
    EXPECT_TRUE(capture.wait_for("SqliteStatement::reset sqlite3_reset error[19]"));
    ASSERT_EQ(0, insert.bind_int64(":fid", 2));
    EXPECT_EQ(SQLITE_DONE, insert.exec());
    EXPECT_EQ(0, insert.reset());

    // A statement closed right after a failed step is released once, not kept.
    ASSERT_EQ(0, insert.bind_int64(":fid", 2));
    EXPECT_EQ(SQLITE_CONSTRAINT, insert.exec());
    // sqlite3_finalize repeats the failed step's error but still frees the statement, and close
    // passes that code on. The second close then finds nothing to do, exec is refused, and the
    // connection can close with 0.
    EXPECT_EQ(SQLITE_CONSTRAINT, insert.close());
    EXPECT_EQ(0, insert.close());
    EXPECT_EQ(1, insert.exec());
    EXPECT_EQ(0, connection->close());

    RawDatabase check(path);
    // The two rejected inserts left no rows. The ordered subquery feeds group_concat in fid order.
    EXPECT_EQ("1,2", check.value("SELECT group_concat(fid) FROM (SELECT fid FROM t ORDER BY fid)"));
}

TEST_F(SqliteStatementTest, ParametersAreFoundByNameInAnyOrder) {
    base::database::SqliteStatement select(connection);
    // SQLite numbers these parameters :a 1, :b 2 and ?3 3, and the bare ? takes the next number,
    // 4. The repeated :a shares number 1, so the column again must equal a.
    ASSERT_EQ(0, select.prepare("SELECT :a AS a, :b AS b, ?3 AS c, :a + 0 AS again, ? AS unnamed"));
    const std::vector<std::vector<const char*>> orders = {
        {":a", ":b", "?3"}, {"?3", ":b", ":a"}, {":b", ":b", ":a", "?3"}, {":a", "?3", ":b"}};
    for (const std::vector<const char*>& order : orders) {
        int value = 10;
        for (const char* name : order) {
            ASSERT_EQ(0, select.bind_int32(name, value++)) << name;
        }
        ASSERT_EQ(SQLITE_ROW, select.exec());
        std::vector<int> got(4, -1);
        EXPECT_EQ(0, select.get_int32("a", got[0]));
        EXPECT_EQ(0, select.get_int32("b", got[1]));
        EXPECT_EQ(0, select.get_int32("c", got[2]));
        EXPECT_EQ(0, select.get_int32("again", got[3]));
        // The last value bound to a name is the one it holds.
        std::vector<int> expected(4, 0);
        int bound = 10;
        for (const char* name : order) {
            // The character after the prefix picks the slot: a is 0, b is 1, the digit 3 is 2. For
            // the order :b, :b, :a, ?3 the values run from 10 to 13, so b ends with 11, a with 12
            // and c with 13, and expected becomes 12, 11, 13, 12.
            expected[name[1] == 'a' ? 0 : name[1] == 'b' ? 1 : 2] = bound++;
        }
        expected[3] = expected[0];
        EXPECT_EQ(expected, got);
        ASSERT_EQ(0, select.reset());
    }
    // A parameter without a name cannot be bound by one.
    EXPECT_EQ(1, select.bind_int32("", 1));
    EXPECT_EQ(1, select.bind_int32("?", 1));
}

TEST_F(SqliteStatementTest, ResetKeepsThePreparedStatement) {
    base::database::SqliteStatement insert(connection);
    ASSERT_EQ(0, insert.prepare(kInsert));
    sqlite3* db = connection->native_connection();
    // Passing null yields the first prepared statement of the connection, which is the insert, as
    // no other is open.
    sqlite3_stmt* prepared = sqlite3_next_stmt(db, nullptr);
    ASSERT_NE(nullptr, prepared);
    for (int fid = 1; fid <= 3; ++fid) {
        ASSERT_EQ(0, insert.bind_int32(":fid", fid));
        ASSERT_EQ(SQLITE_DONE, insert.exec());
        ASSERT_EQ(0, insert.reset());
    }
    // The same statement ran three times: a statement prepared again would
    // have counted from zero.
    EXPECT_EQ(prepared, sqlite3_next_stmt(db, nullptr));
    EXPECT_EQ(nullptr, sqlite3_next_stmt(db, prepared));
    // An equal address alone could be freed memory used again; the run count settles it. The final
    // 0 reads the counter without clearing it.
    EXPECT_EQ(3, sqlite3_stmt_status(prepared, SQLITE_STMTSTATUS_RUN, 0));
}

TEST_F(SqliteStatementTest, AKeptStatementFollowsASchemaChangedByAnotherConnection) {
    ASSERT_EQ(0, connection->execute_sql("INSERT INTO t(fid, name) VALUES(1, 'one')"));
    base::database::SqliteStatement select(connection);
    // The * is expanded when the statement is compiled. sqlite3_step compiles it again after a
    // schema change, so names and indexes must follow the new column list, not the one seen at
    // prepare.
    ASSERT_EQ(0, select.prepare("SELECT * FROM t WHERE fid = :fid"));
    ASSERT_EQ(0, select.bind_int32(":fid", 1));
    ASSERT_EQ(SQLITE_ROW, select.exec());
    // Ends the read, so this connection holds no lock that would stop the other one from altering
    // the table.
    ASSERT_EQ(0, select.reset());
    {
        RawDatabase other(path);
        ASSERT_EQ(SQLITE_OK, other.exec("ALTER TABLE t ADD COLUMN extra INTEGER DEFAULT 7"));
    }
    ASSERT_EQ(0, select.bind_int32(":fid", 1));
    ASSERT_EQ(SQLITE_ROW, select.exec());
    int extra = 0;
    std::string name;
    EXPECT_EQ(0, select.get_int32("extra", extra));
    EXPECT_EQ(0, select.get_string("name", name));
    EXPECT_EQ(7, extra);
    EXPECT_EQ("one", name);
    // The table had columns 0 to 4, so the added one is 5.
    EXPECT_EQ(5, select.get_column_index_by_name("extra"));
    EXPECT_EQ(0, select.reset());

    // A table gone under the statement fails its step, and the statement
    // works again once the table is back.
    {
        RawDatabase other(path);
        ASSERT_EQ(SQLITE_OK, other.exec("DROP TABLE t"));
    }
    EXPECT_EQ(SQLITE_ERROR, select.exec());
    EXPECT_EQ(SQLITE_ERROR, select.reset());
    {
        RawDatabase other(path);
        ASSERT_EQ(SQLITE_OK, other.exec("CREATE TABLE t(fid INTEGER, name TEXT); INSERT INTO t VALUES(1, 'back')"));
    }
    ASSERT_EQ(0, select.bind_int32(":fid", 1));
    ASSERT_EQ(SQLITE_ROW, select.exec());
    EXPECT_EQ(0, select.get_string("name", name));
    EXPECT_EQ("back", name);
    // The new table has just fid and name; a leftover column list would still find extra at 5.
    EXPECT_EQ(-1, select.get_column_index_by_name("extra"));
}

TEST_F(SqliteStatementTest, StatementKeepsItsConnectionAlive) {
    base::database::SqliteStatement statement(connection);
    // This is the shared pointer's reset and drops the fixture's reference. The statement's own
    // reference must keep the connection open for the prepare that follows.
    connection.reset();
    ASSERT_EQ(0, statement.prepare("SELECT count(*) AS n FROM t"));
    ASSERT_EQ(SQLITE_ROW, statement.exec());
    int n = -1;
    EXPECT_EQ(0, statement.get_int32("n", n));
    EXPECT_EQ(0, n);
}

}  // namespace quendra::drovik::lumivex::test
