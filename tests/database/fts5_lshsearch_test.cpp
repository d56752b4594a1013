#include <sqlite3.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/database/database_connection.h"
#include "base/database/database_statement.h"
#include "database_test_support.h"
#include "fts5_ext/fts5_lshsearch.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

namespace {

class LshSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection = open_connection(dir.file("picvector.db"));
        ASSERT_TRUE(connection);
        ASSERT_EQ(0, connection->execute_sql(
                         "CREATE VIRTUAL TABLE lsh_code_table USING fts5(lsh, vector, tokenize=\"lshcode\")"));
    }

    void add_row(long long rowid, const char* lsh, const char* vector) {
        base::database::SqliteStatement insert(connection);
        ASSERT_EQ(0, insert.prepare("INSERT INTO lsh_code_table(rowid, lsh, vector) VALUES(:id, :lsh, :vector)"));
        ASSERT_EQ(0, insert.bind_int64(":id", rowid));
        ASSERT_EQ(0, insert.bind_string(":lsh", lsh));
        // Stored the way the vector store writes it: the bracketed text as a blob.
        ASSERT_EQ(0, insert.bind_blob(":vector", vector, static_cast<int>(strlen(vector))));
        ASSERT_EQ(SQLITE_DONE, insert.exec());
    }

    // lshsearch of every matching row, in rowid order; `extra` are the SQL
    // arguments after the query vector.
    std::vector<double> scores(const char* match, const char* query, const std::string& extra = ", 1, 1, 256") {
        base::database::SqliteStatement select(connection);
        std::string sql = "SELECT lshsearch(lsh_code_table, :query" + extra +
                          ") AS cosine FROM lsh_code_table WHERE lsh MATCH :match ORDER BY rowid";
        EXPECT_EQ(0, select.prepare(sql.c_str()));
        if (query != nullptr) {
            EXPECT_EQ(0, select.bind_string(":query", query));
        }
        EXPECT_EQ(0, select.bind_string(":match", match));
        std::vector<double> out;
        int ret;
        while ((ret = select.exec()) == SQLITE_ROW) {
            double cosine = -1;
            EXPECT_EQ(0, select.get_double("cosine", cosine));
            out.push_back(cosine);
        }
        EXPECT_EQ(SQLITE_DONE, ret);
        return out;
    }

    double score(const char* vector, const char* query, const std::string& extra = ", 1, 1, 256") {
        add_row(++last_id, "code", vector);
        std::vector<double> all = scores("code", query, extra);
        connection->execute_sql("DELETE FROM lsh_code_table");
        return all.size() == 1 ? all[0] : -1.0;
    }

    TempDir dir;
    boost::shared_ptr<base::database::SqliteConnection> connection;
    long long last_id = 0;
};

}  // namespace

TEST_F(LshSearchTest, ExactScores) {
    struct Case {
        const char* row;
        const char* query;
        std::string extra;
        double expected;
    } cases[] = {
        {"[0]", "[0.5]", ", 1, 1, 256", 0.984375},
        {"[0]", "0.5", ", 1, 1, 256", 0.984375},
        {"[0.25,-0.5,1e-1,3]", "[0.25,-0.5,1e-1,3]", ", 1, 1, 256", 1.0},
        {"[1,0]", "[0,1]", ", 1, 1, 256", 0.0},
        {"[1,0,0]", "[1,0]", ", 1, 1, 256", 0.0},
        {"[1,0]", "[1,0,0]", ", 1, 1, 256", 0.0},
        {"[0.5]", nullptr, ", 1, 1, 256", 0.0},
        {"[0.5]", "[0.5]", ", 1, 1, 0", 0.0},
        {"[0.5]", "[0.5]", ", 1, 1, -3", 0.0},
        {"[1,2,3]", "[1,2,3]", ", 1, 1, 2", 0.0},
        {"[1,2,3]", "[1,2,3]", ", 1, 1, 3", 1.0},
        {"[]", "[]", ", 1, 1, 256", 0.0},
        {"[1]", "[]", ", 1, 1, 256", 0.0},
        {"[1,,2]", "[1,2]", ", 1, 1, 256", 1.0},
        {"[0.5]", "[0.5]", ", 7, 1, 256", 0.0},
        {"[0.5]", "[0.5]", ", NULL, 1, NULL", 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, score(c.row, c.query, c.extra))
            << c.row << " vs " << (c.query ? c.query : "NULL") << c.extra;
    }
}

TEST_F(LshSearchTest, LongVectorsSumEveryDimension) {
    std::string row = "[", query = "[";
    double s = 0;
    for (int i = 0; i < 19; ++i) {
        double r = i * 0.01, q = i * 0.01 + (i % 3 == 0 ? 0.125 : 0.0);
        row += (i ? "," : "") + std::to_string(r);
        query += (i ? "," : "") + std::to_string(q);
        s += (q - r) * (q - r);
    }
    row += "]";
    query += "]";
    EXPECT_DOUBLE_EQ(1.0 - s * s / 4.0, score(row.c_str(), query.c_str()));
}

TEST_F(LshSearchTest, HitsAreMatchedPhraseInstances) {
    add_row(1, "a#a#b", "[0.5]");
    add_row(2, "a#b#c#d#e", "[0.5]");
    add_row(3, "a#b#c#d#e#f", "[0.5]");
    // "a" is in every row, twice in the first.
    EXPECT_EQ((std::vector<double>{1.0, 0.0, 0.0}), scores("a", "[0.5]", ", 1, 2"));
    EXPECT_EQ((std::vector<double>{0.0, 0.0, 0.0}), scores("a", "[0.5]", ", 1, 3"));
    // Default fewest hits: 6.
    EXPECT_EQ((std::vector<double>{0.0, 0.0, 1.0}), scores("a OR b OR c OR d OR e OR f", "[0.5]", ""));
    EXPECT_EQ((std::vector<double>{0.0, 0.0, 1.0}), scores("a OR b OR c OR d OR e OR f", "[0.5]", ", 1, NULL"));
    EXPECT_EQ((std::vector<double>{0.0, 1.0, 1.0}), scores("a OR b OR c OR d OR e OR f", "[0.5]", ", 1, 5"));
}

TEST_F(LshSearchTest, QueryMayChangeFromRowToRow) {
    add_row(1, "a", "[0]");
    add_row(2, "a", "[0]");
    add_row(3, "a", "[0]");
    base::database::SqliteStatement select(connection);
    ASSERT_EQ(0, select.prepare("SELECT lshsearch(lsh_code_table, CASE rowid WHEN 2 THEN '[0.5]' ELSE '[0]' END, 1, 1)"
                                " AS cosine FROM lsh_code_table WHERE lsh MATCH 'a' ORDER BY rowid"));
    std::vector<double> out;
    while (select.exec() == SQLITE_ROW) {
        double cosine = -1;
        select.get_double("cosine", cosine);
        out.push_back(cosine);
    }
    EXPECT_EQ((std::vector<double>{1.0, 0.984375, 1.0}), out);
}

TEST_F(LshSearchTest, ScoresIgnoreTheDecimalCommaLocale) {
    TempDir locales;
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
    bool comma = false;
    for (const char* name : names) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            comma = true;
            break;
        }
    }
    if (!comma) {
        std::string command = "localedef -i de_DE -f UTF-8 " + locales.path() + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            setenv("LOCPATH", locales.path().c_str(), 1);
            comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        }
    }
    if (!comma || std::strtod("0,5", nullptr) != 0.5) {
        std::setlocale(LC_NUMERIC, "C");
        GTEST_SKIP() << "no locale with a decimal comma here";
    }
    double result = score("[0]", "[0.5]");
    double parsed[2] = {0, 0};
    int count = base::database::getNumberFromString("[0.25,1.5]", 10, parsed, 2);
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    EXPECT_EQ(0.984375, result);
    EXPECT_EQ(2, count);
    EXPECT_EQ(0.25, parsed[0]);
    EXPECT_EQ(1.5, parsed[1]);
}

TEST(LshNumbers, ParsedWithinTheGivenBytesAndCapacity) {
    struct Case {
        const char* text;
        int len;  // -1: the whole text
        int capacity;
        int count;
        std::vector<double> values;
    } cases[] = {
        {"[1,2,3]", -1, 8, 3, {1, 2, 3}},
        {"1,2,3", -1, 8, 3, {1, 2, 3}},
        {"[1,2,3]", 4, 8, 2, {1, 2}},
        {"[1,,2,]", -1, 8, 2, {1, 2}},
        {",1", -1, 8, 1, {1}},
        {"[]", -1, 8, 0, {}},
        {"", -1, 8, 0, {}},
        {"[1,2]9,9", -1, 8, 2, {1, 2}},
        {"[-0.5, +2,1e-3,x]", -1, 8, 4, {-0.5, 2, 0.001, 0}},
        {"[1,2,3]", -1, 3, 3, {1, 2, 3}},
        {"[1,2,3]", -1, 2, -1, {}},
        {"[1]", -1, 0, -1, {}},
    };
    for (const Case& c : cases) {
        double out[9];
        for (double& v : out) {
            v = 42;
        }
        int len = c.len < 0 ? static_cast<int>(strlen(c.text)) : c.len;
        int count = base::database::getNumberFromString(c.text, len, out, c.capacity);
        EXPECT_EQ(c.count, count) << c.text;
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(c.values[i], out[i]) << c.text << " #" << i;
        }
        for (int i = c.capacity; i < 9; ++i) {
            EXPECT_EQ(42, out[i]) << c.text << " written past the capacity";
        }
    }
}

TEST(LshNumbers, CalCosNeedsEqualNonEmptyArrays) {
    const double a[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const double b[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10.5};
    EXPECT_EQ(1.0, base::database::calCos(a, 10, a, 10));
    EXPECT_EQ(1.0 - 0.25 * 0.25 / 4.0, base::database::calCos(a, 10, b, 10));
    EXPECT_EQ(0.0, base::database::calCos(a, 10, b, 9));
    EXPECT_EQ(0.0, base::database::calCos(a, 0, b, 0));
    EXPECT_EQ(0.0, base::database::calCos(nullptr, 1, b, 1));
}

}  // namespace quendra::drovik::lumivex::test
