#ifndef LUMIVEX_TESTS_SUPPORT_RAW_DATABASE_H
#define LUMIVEX_TESTS_SUPPORT_RAW_DATABASE_H

#include <sqlite3.h>

#include <string>
#include <vector>

namespace quendra::drovik::lumivex::test {

// A second, independent connection through the plain SQLite API, to check what
// the wrappers wrote (or to show what a connection without them can do).
class RawDatabase {
public:
    explicit RawDatabase(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ~RawDatabase();
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    sqlite3* handle() const { return _db; }
    // The first column of every row as text ("NULL" for a NULL); stops at an error.
    std::vector<std::string> column(const std::string& sql, int* result = nullptr) const;
    std::string value(const std::string& sql) const;
    // Every row with its columns joined by "|" ("NULL" for a NULL), the way
    // the sqlite3 shell lists them.
    std::vector<std::string> rows(const std::string& sql, int* result = nullptr) const;
    int exec(const std::string& sql) const;

private:
    sqlite3* _db;
};

// The first column of every row of `sql` as text ("NULL" for a NULL); stops
// at an error, which goes to *result.
std::vector<std::string> query_column(sqlite3* db, const std::string& sql, int* result = nullptr);

}  // namespace quendra::drovik::lumivex::test

#endif
