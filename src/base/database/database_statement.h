#ifndef LUMIVEX_BASE_DATABASE_DATABASE_STATEMENT_H
#define LUMIVEX_BASE_DATABASE_DATABASE_STATEMENT_H

#include <string>
#include <vector>

#include <boost/core/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include "base/database/database_connection.h"

struct sqlite3_stmt;

namespace quendra {
namespace drovik {
namespace base {
namespace database {

// One prepared statement on a SqliteConnection, kept alive by it. Parameters
// are bound by name with their prefix (":fid"), columns read by name (exact,
// first match). Results are SQLite codes, or 1 for a failed precondition
// (null argument, not prepared, unknown name), which is logged and changes
// nothing. Owners close their statements before their connection.
class SqliteStatement : private boost::noncopyable {
public:
    explicit SqliteStatement(const boost::shared_ptr<SqliteConnection>& connection);
    virtual ~SqliteStatement();

    int prepare(const char* sql);
    // One step: 100 (row), 101 (done) or an error, 1 when not prepared.
    int exec();
    // Makes the statement ready to run again with nothing bound; it is
    // prepared anew only when SQLite reports that the schema changed under it.
    // Every step runs; the first failure is returned (sqlite3_reset also
    // reports the error of the step before it).
    int reset();

    int bind_int32(const char* name, int value);
    int bind_int64(const char* name, long long value);
    int bind_double(const char* name, double value);
    int bind_string(const char* name, const char* text);
    int bind_null(const char* name);
    // The bytes are copied; length must be above 0.
    int bind_blob(const char* name, const char* bytes, int length);

    // Column values of the current row. A NULL column reads as 0; get_string
    // leaves `out` as it was for a NULL column.
    int get_int32(const char* column, int& out);
    int get_int64(const char* column, long long& out);
    int get_double(const char* column, double& out);
    int get_string(const char* column, std::string& out);
    // The same by position (from 0), for a reader of many rows that looked
    // its columns up once with get_column_index_by_name.
    int get_int32(int column, int& out);
    int get_int64(int column, long long& out);
    int get_double(int column, double& out);
    int get_string(int column, std::string& out);
    // The column's storage class in the current row: SQLITE_INTEGER,
    // SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL. Read it before
    // the value: a read of another kind converts the column.
    int get_type(const char* column, int& out);
    int get_type(int column, int& out);
    // -1 for a null name or one that is not a column.
    int get_column_index_by_name(const char* column) const;

    // 0 when not prepared, else the result of sqlite3_finalize.
    int close();

private:
    int parameter_index(const char* name);
    int column_index(const char* column);
    // False (logged) for a position outside the current row.
    bool valid_column(int column) const;
    int report_bind(const char* what, int ret);
    void read_column_names();
    void read_parameter_names();

    boost::shared_ptr<SqliteConnection> _connection;
    sqlite3_stmt* _stmt;
    std::vector<std::string> _column_names;
    // The parameters' names in position order (position 1 first; empty for
    // "?"), and the position bound last (0 for none since the reset).
    std::vector<std::string> _parameter_names;
    size_t _last_parameter;
    std::string _sql;
    // Set by reset: the next step may prepare the statement again.
    bool _names_stale;
};

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
