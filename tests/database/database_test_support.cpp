#include "database_test_support.h"

#include <gtest/gtest.h>

namespace lumivex_test {

RawDatabase::RawDatabase(const std::string& path, int flags) : _db(nullptr) {
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &_db, flags, nullptr)) << path;
}

RawDatabase::~RawDatabase() { sqlite3_close(_db); }

std::vector<std::string> RawDatabase::column(const std::string& sql, int* result) const {
    return query_column(_db, sql, result);
}

std::vector<std::string> query_column(sqlite3* db, const std::string& sql, int* result) {
    std::vector<std::string> out;
    sqlite3_stmt* statement = nullptr;
    int ret = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    if (ret == SQLITE_OK) {
        while ((ret = sqlite3_step(statement)) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            out.push_back(text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                                        static_cast<size_t>(sqlite3_column_bytes(statement, 0)))
                                          : std::string("NULL"));
        }
    }
    sqlite3_finalize(statement);
    if (result != nullptr) {
        *result = ret == SQLITE_DONE ? SQLITE_OK : ret;
    }
    return out;
}

std::string RawDatabase::value(const std::string& sql) const {
    std::vector<std::string> rows = column(sql);
    return rows.empty() ? std::string("<no row>") : rows.front();
}

int RawDatabase::exec(const std::string& sql) const { return sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr); }

boost::shared_ptr<quendra::drovik::base::database::SqliteConnection> open_connection(const std::string& path) {
    boost::shared_ptr<quendra::drovik::base::database::SqliteConnection> connection(
        new quendra::drovik::base::database::SqliteConnection());
    int ret = connection->initialize(true, path.c_str(), nullptr, 0);
    EXPECT_EQ(0, ret) << path;
    if (ret != 0) {
        connection.reset();
    }
    return connection;
}

}  // namespace lumivex_test
