#include "support/raw_database.h"

#include <functional>

#include <gtest/gtest.h>

namespace quendra::drovik::lumivex::test {

namespace {

std::string column_text(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                         static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                           : std::string("NULL");
}

// Calls `row` for every row of `sql`; stops at an error, which goes to *result.
void for_each_row(sqlite3* db, const std::string& sql, int* result, const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3_stmt* statement = nullptr;
    int ret = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    if (ret == SQLITE_OK) {
        while ((ret = sqlite3_step(statement)) == SQLITE_ROW) {
            row(statement);
        }
    }
    sqlite3_finalize(statement);
    if (result != nullptr) {
        *result = ret == SQLITE_DONE ? SQLITE_OK : ret;
    }
}

}  // namespace

RawDatabase::RawDatabase(const std::string& path, int flags) : _db(nullptr) {
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &_db, flags, nullptr)) << path;
}

RawDatabase::~RawDatabase() { sqlite3_close(_db); }

std::vector<std::string> RawDatabase::column(const std::string& sql, int* result) const {
    return query_column(_db, sql, result);
}

std::vector<std::string> query_column(sqlite3* db, const std::string& sql, int* result) {
    std::vector<std::string> out;
    for_each_row(db, sql, result, [&](sqlite3_stmt* statement) { out.push_back(column_text(statement, 0)); });
    return out;
}

std::vector<std::string> RawDatabase::rows(const std::string& sql, int* result) const {
    std::vector<std::string> out;
    for_each_row(_db, sql, result, [&](sqlite3_stmt* statement) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            row += (i != 0 ? "|" : "") + column_text(statement, i);
        }
        out.push_back(row);
    });
    return out;
}

std::string RawDatabase::value(const std::string& sql) const {
    std::vector<std::string> rows = column(sql);
    return rows.empty() ? std::string("<no row>") : rows.front();
}

int RawDatabase::exec(const std::string& sql) const {
    return sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace quendra::drovik::lumivex::test
