#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/database/database_connection.h"
#include "database_test_support.h"
#include "fts5_ext/fts5_lshcode_tokenizer.h"
#include "fts5_ext/fts5_mars_tokenizer.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

namespace {

std::string to_hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

class Fts5TokenizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("lumivex.db");
        connection = open_connection(path);
        ASSERT_TRUE(connection);
        ASSERT_EQ(0, connection->execute_sql("CREATE VIRTUAL TABLE m USING fts5(body, tokenize=\"mars\");"
                                             "CREATE VIRTUAL TABLE l USING fts5(lsh, vector, tokenize=\"lshcode\");"
                                             "CREATE VIRTUAL TABLE m_terms USING fts5vocab(m, 'instance');"
                                             "CREATE VIRTUAL TABLE l_terms USING fts5vocab(l, 'instance');"));
    }

    sqlite3* db() const { return connection->native_connection(); }

    // The terms FTS5 stored for `text`, in token order, each as hex.
    std::vector<std::string> terms(const std::string& table, const std::string& text) {
        ++row;
        std::string id = std::to_string(row);
        std::string insert = "INSERT INTO " + table + "(rowid, " + (table == "m" ? "body" : "lsh") + ") VALUES(" +
                             id + ", CAST(x'" + to_hex(text) + "' AS TEXT))";
        EXPECT_EQ(0, connection->execute_sql(insert.c_str()));
        return query_column(db(), "SELECT hex(term) FROM " + table + "_terms WHERE doc = " + id + " ORDER BY offset");
    }

    std::vector<std::string> hex_all(const std::vector<std::string>& tokens) {
        std::vector<std::string> out;
        for (const auto& t : tokens) {
            out.push_back(to_hex(t));
        }
        return out;
    }

    TempDir dir;
    std::string path;
    boost::shared_ptr<base::database::SqliteConnection> connection;
    int row = 0;
};

struct TokenCase {
    const char* text;
    std::vector<std::string> tokens;
};

// Collects tokens handed out by a tokenizer called directly; fails after `fail_at` tokens.
struct Collector {
    std::vector<std::string> tokens;
    std::vector<std::pair<int, int>> offsets;
    size_t fail_at = 1000;

    static int on_token(void* ctx, int /*flags*/, const char* token, int len, int start, int end) {
        Collector* self = static_cast<Collector*>(ctx);
        self->tokens.emplace_back(token, static_cast<size_t>(len));
        self->offsets.emplace_back(start, end);
        return self->tokens.size() >= self->fail_at ? SQLITE_ABORT : SQLITE_OK;
    }
};

}  // namespace

TEST_F(Fts5TokenizerTest, MarsTerms) {
    const TokenCase cases[] = {
        {"IMG2023abc", {"img", "2023", "abc"}},
        {"\xE4\xB8\xAD\xE6\x96\x87\xE6\x90\x9C\xE7\xB4\xA2", {"\xE4\xB8\xAD", "\xE6\x96\x87", "\xE6\x90\x9C", "\xE7\xB4\xA2"}},
        {"Hello, World! 42x", {"hello", "world", "42", "x"}},
        {"A1b2", {"a", "1", "b", "2"}},
        {"\xC3\x80" "B", {"\xC3\x80", "b"}},
        {"\xF0\x9F\x98\x80x", {"\xF0\x9F\x98\x80", "x"}},
        {"a\x80\xBF" "b", {"a", "b"}},
        {"ab\xE4", {"ab", "\xE4"}},
        {"\xE4\xB8", {"\xE4\xB8"}},
        {"...---  ", {}},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(hex_all(c.tokens), terms("m", c.text)) << to_hex(c.text);
    }
}

TEST_F(Fts5TokenizerTest, LshcodeTerms) {
    const TokenCase cases[] = {
        {"a#b##c#", {"a", "b", "c"}},
        {"#a", {"a"}},
        {"###", {}},
        {"AbC#x y", {"AbC", "x y"}},
        {"h1e2#h1e2", {"h1e2", "h1e2"}},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(hex_all(c.tokens), terms("l", c.text)) << c.text;
    }
}

TEST_F(Fts5TokenizerTest, OffsetsAreBytesOfTheText) {
    ASSERT_EQ(0, connection->execute_sql(
                     "INSERT INTO m(rowid, body) VALUES(1, 'IMG2023abc'), (2, '\xE4\xB8\xAD\xE6\x96\x87\xE6\x90\x9C');"
                     "INSERT INTO l(rowid, lsh) VALUES(1, 'a#bb##c#');"));
    struct Case {
        const char* table;
        const char* match;
        const char* highlighted;
    } cases[] = {
        {"m", "2023", "IMG[2023]abc"},
        {"m", "img", "[IMG]2023abc"},
        {"m", "ABC", "IMG2023[abc]"},
        {"m", "\xE6\x96\x87", "\xE4\xB8\xAD[\xE6\x96\x87]\xE6\x90\x9C"},
        {"l", "bb", "a#[bb]##c#"},
        {"l", "c", "a#bb##[c]#"},
    };
    for (const auto& c : cases) {
        std::string sql = std::string("SELECT highlight(") + c.table + ", 0, '[', ']') FROM " + c.table + " WHERE " +
                          c.table + " MATCH '" + c.match + "'";
        EXPECT_EQ(std::vector<std::string>{c.highlighted}, query_column(db(), sql)) << c.match;
    }
}

TEST_F(Fts5TokenizerTest, IndexStaysConsistentAfterMixedWrites) {
    static const char* pieces[] = {"IMG", "2023", "abc", "\xE4\xB8\xAD", "\xE6\x96\x87", " ", "-", "#", "X9", "##",
                                   "\xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9", "Zz", "0", "#q#"};
    std::mt19937 random(7);
    auto text = [&] {
        std::string out;
        int n = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < n; ++i) {
            out += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
        }
        return out;
    };
    ASSERT_EQ(0, connection->begin_write_transaction());
    for (int i = 1; i <= 300; ++i) {
        std::string a = to_hex(text()), b = to_hex(text());
        std::string sql = "INSERT INTO m(rowid, body) VALUES(" + std::to_string(i) + ", CAST(x'" + a + "' AS TEXT));" +
                          "INSERT INTO l(rowid, lsh, vector) VALUES(" + std::to_string(i) + ", CAST(x'" + b +
                          "' AS TEXT), '[0.5]');";
        ASSERT_EQ(0, connection->execute_sql(sql.c_str()));
    }
    ASSERT_EQ(0, connection->commit_transaction());
    for (int i = 1; i <= 300; i += 3) {
        std::string sql = "UPDATE m SET body = CAST(x'" + to_hex(text()) + "' AS TEXT) WHERE rowid = " +
                          std::to_string(i) + "; UPDATE l SET lsh = CAST(x'" + to_hex(text()) +
                          "' AS TEXT) WHERE rowid = " + std::to_string(i) + ";";
        ASSERT_EQ(0, connection->execute_sql(sql.c_str()));
    }
    ASSERT_EQ(0, connection->execute_sql("DELETE FROM m WHERE rowid % 5 = 0; DELETE FROM l WHERE rowid % 7 = 0;"));
    EXPECT_EQ(0, connection->execute_sql("INSERT INTO m(m) VALUES('integrity-check')"));
    EXPECT_EQ(0, connection->execute_sql("INSERT INTO l(l) VALUES('integrity-check')"));
    EXPECT_EQ(0, connection->execute_sql("INSERT INTO m(m) VALUES('optimize')"));
    EXPECT_EQ(0, connection->execute_sql("INSERT INTO m(m) VALUES('integrity-check')"));
    EXPECT_EQ(0, connection->close());

    // The tokenizers come with this library's connections, not with SQLite.
    RawDatabase plain(path);
    int ret = SQLITE_OK;
    query_column(plain.handle(), "SELECT count(*) FROM m WHERE m MATCH 'img'", &ret);
    EXPECT_NE(SQLITE_OK, ret);
    EXPECT_NE(SQLITE_OK, plain.exec("CREATE VIRTUAL TABLE x USING fts5(a, tokenize=\"mars\")"));

    boost::shared_ptr<base::database::SqliteConnection> reopened = open_connection(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(0, reopened->execute_sql("INSERT INTO l(l) VALUES('integrity-check')"));
}

TEST(Fts5Tokenizers, ReadExactlyTheGivenBytesAndStopOnCallbackError) {
    typedef int (*Tokenize)(Fts5Tokenizer*, void*, int, const char*, int, base::database::Fts5TokenCallback);
    struct Case {
        const char* name;
        Tokenize tokenize;
        int len;
        std::vector<std::string> tokens;
    } cases[] = {
        {"mars", &base::database::fts5MarsTokenize, 3, {"abc"}},
        {"mars", &base::database::fts5MarsTokenize, 8, {"abcdef", "g"}},
        {"lshcode", &base::database::fts5LshcodeTokenize, 5, {"abcDE"}},
        {"lshcode", &base::database::fts5LshcodeTokenize, 9, {"abcDEF", "gh"}},
        {"lshcode", &base::database::fts5LshcodeTokenize, 0, {}},
    };
    const char text[] = {'a', 'b', 'c', 'D', 'E', 'F', '#', 'g', 'h'};  // not zero-terminated
    for (const Case& c : cases) {
        Collector all;
        EXPECT_EQ(SQLITE_OK, c.tokenize(nullptr, &all, 0, text, c.len, &Collector::on_token));
        EXPECT_EQ(c.tokens, all.tokens) << c.name << " " << c.len;

        Collector first_only;
        first_only.fail_at = 1;
        int ret = c.tokenize(nullptr, &first_only, 0, text, c.len, &Collector::on_token);
        EXPECT_EQ(c.tokens.empty() ? SQLITE_OK : SQLITE_ABORT, ret) << c.name;
        EXPECT_EQ(c.tokens.empty() ? 0u : 1u, first_only.tokens.size()) << c.name;
    }
    Collector none;
    EXPECT_EQ(SQLITE_OK, base::database::fts5MarsTokenize(nullptr, &none, 0, nullptr, 5, &Collector::on_token));
    EXPECT_EQ(SQLITE_OK, base::database::lsh_tokenize(&none, nullptr, 5, &Collector::on_token));
    EXPECT_TRUE(none.tokens.empty());
}

}  // namespace quendra::drovik::lumivex::test
