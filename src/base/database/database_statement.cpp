/*
 * Wraps one prepared SQLite statement with binding by parameter name and reading by column name or
 * index. The usual path is prepare(), binds, exec() once per row with getters in between, then
 * reset() for another run or close(). Names are copied when the statement is prepared, so lookups
 * are answered mostly from these lists; reset() marks the column names stale and the next exec()
 * reads them again. Binds and getters return 0 on success and 1 when a name, index or statement is
 * not valid.
 */
#include "base/database/database_statement.h"

#include <sqlite3.h>

#include <cstring>

#include "base/log.h"

namespace quendra {
namespace drovik {
namespace base {
namespace database {

SqliteStatement::SqliteStatement(const boost::shared_ptr<SqliteConnection>& connection)
    : _connection(connection), _stmt(nullptr), _last_parameter(0), _names_stale(false) {}

// Finalizes in the destructor body, before the _connection member is released, so that a
// connection whose last owner is this statement can still close.
SqliteStatement::~SqliteStatement() { close(); }

int SqliteStatement::prepare(const char* sql) {
    LVX_CHECK_RETURN(sql != nullptr, 1);
    LVX_CHECK_RETURN(_connection, 1);
    // A statement already held must be closed first; overwriting the handle would leak it and keep
    // the connection from closing.
    LVX_CHECK_RETURN(_stmt == nullptr, 1);
    LVX_CHECK_RETURN(_connection->native_connection() != nullptr, 1);

    // Only the first statement of the text is compiled, as the tail is not asked for. Text holding
    // nothing but a comment gives SQLITE_OK with a null _stmt, and exec() then returns 1.
    int ret = sqlite3_prepare_v2(_connection->native_connection(), sql, -1, &_stmt, nullptr);
    if (ret != SQLITE_OK) {
        internal_log(LOG_CLASS_ERROR, "SqliteStatement::prepare sqlite3_prepare_v2[%s] error[%d]", sql, ret);
        _stmt = nullptr;
        return ret;
    }
    read_column_names();
    read_parameter_names();
    // Kept only after success, so that reset() can prepare the same text again.
    _sql = sql;
    return SQLITE_OK;
}

void SqliteStatement::read_parameter_names() {
    int count = sqlite3_bind_parameter_count(_stmt);
    _parameter_names.assign(static_cast<size_t>(count), std::string());
    for (int i = 0; i < count; ++i) {
        // SQLite numbers parameters from 1 while the vector starts at 0. A nameless "?" has a null
        // name and stays an empty string.
        const char* name = sqlite3_bind_parameter_name(_stmt, i + 1);
        if (name != nullptr) {
            _parameter_names[static_cast<size_t>(i)] = name;
        }
    }
    _last_parameter = 0;
}

void SqliteStatement::read_column_names() {
    int columns = sqlite3_column_count(_stmt);
    _column_names.resize(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        const char* name = sqlite3_column_name(_stmt, i);
        // Copied because SQLite's pointer lasts only until the statement is finalized or prepared
        // anew.
        _column_names[static_cast<size_t>(i)] = name != nullptr ? name : "";
    }
    _names_stale = false;
}

int SqliteStatement::exec() {
    LVX_CHECK_RETURN(_stmt != nullptr, 1);
    // SQLITE_ROW means a row is ready for the getters, SQLITE_DONE that the run is over; other
    // results are errors and are logged.
    int ret = sqlite3_step(_stmt);
    if (_names_stale) {
        // The step may have prepared the statement anew for a changed schema,
        // which can change the columns of a "SELECT *".
        read_column_names();
    }
    if (ret != SQLITE_ROW && ret != SQLITE_DONE) {
        internal_log(LOG_CLASS_ERROR, "SqliteStatement::exec sqlite3_step error[%d]", ret);
    }
    return ret;
}

int SqliteStatement::reset() {
    LVX_CHECK_RETURN(_stmt != nullptr, 1);
    int first_error = SQLITE_OK;
    // A non-zero result repeats the error of the last step; the statement is rewound all the same,
    // so the bindings are cleared in either case.
    int ret = sqlite3_reset(_stmt);
    if (ret != SQLITE_OK) {
        internal_log(LOG_CLASS_ERROR, "SqliteStatement::reset sqlite3_reset error[%d]", ret);
        first_error = ret;
    }
    // Parameters not bound again before the next run are NULL; sqlite3_reset alone would keep the
    // old values.
    ret = sqlite3_clear_bindings(_stmt);
    if (ret != SQLITE_OK) {
        internal_log(LOG_CLASS_ERROR, "SqliteStatement::reset sqlite3_clear_bindings error[%d]", ret);
        if (first_error == SQLITE_OK) {
            first_error = ret;
        }
    }
    _last_parameter = 0;
    // The statement is kept: SQLite prepares it again by itself when the
    // schema changes, and reports SQLITE_SCHEMA only when that keeps failing.
    if ((first_error & 0xff) == SQLITE_SCHEMA) {
        close();
        // close() comes first because prepare() refuses a held statement. The copy keeps the text
        // apart from _sql, which prepare() assigns. The schema error is still returned, even when
        // preparing again succeeds.
        std::string sql = _sql;
        prepare(sql.c_str());
    } else {
        _names_stale = true;
    }
    return first_error;
}

int SqliteStatement::parameter_index(const char* name) {
    LVX_CHECK_RETURN(name != nullptr, 0);
    LVX_CHECK_RETURN(_stmt != nullptr, 0);
    // Owners bind in the order of their SQL: the parameter after the one
    // bound last is tried first, which saves SQLite's comparison of the name
    // with every parameter before it (40 for a picture row).
    int index = 0;
    // _last_parameter is the 1-based index bound last, hence also the 0-based position of the next
    // name: after index 2, entry 2 is the third parameter and gives index 3. An empty name is kept
    // out because it would match a nameless parameter.
    if (_last_parameter < _parameter_names.size() && *name != '\0' && _parameter_names[_last_parameter] == name) {
        index = static_cast<int>(_last_parameter + 1);
    } else {
        index = sqlite3_bind_parameter_index(_stmt, name);
    }
    LVX_CHECK_RETURN(index > 0, 0);
    // Also updated after a search by SQLite, so binding in order is fast again from here on. A
    // failed lookup leaves it unchanged.
    _last_parameter = static_cast<size_t>(index);
    return index;
}

int SqliteStatement::report_bind(const char* what, int ret) {
    if (ret != SQLITE_OK) {
        internal_log(LOG_CLASS_ERROR, "SqliteStatement::%s error[%d]", what, ret);
    }
    return ret;
}

int SqliteStatement::bind_int32(const char* name, int value) {
    int index = parameter_index(name);
    if (index == 0) {
        return 1;
    }
    return report_bind("bind_int32 sqlite3_bind_int", sqlite3_bind_int(_stmt, index, value));
}

int SqliteStatement::bind_int64(const char* name, long long value) {
    int index = parameter_index(name);
    if (index == 0) {
        return 1;
    }
    return report_bind("bind_int64 sqlite3_bind_int64", sqlite3_bind_int64(_stmt, index, value));
}

int SqliteStatement::bind_double(const char* name, double value) {
    int index = parameter_index(name);
    if (index == 0) {
        return 1;
    }
    return report_bind("bind_double sqlite3_bind_double", sqlite3_bind_double(_stmt, index, value));
}

int SqliteStatement::bind_string(const char* name, const char* text) {
    LVX_CHECK_RETURN(text != nullptr, 1);
    int index = parameter_index(name);
    if (index == 0) {
        return 1;
    }
    // The length -1 reads up to the terminating zero, and SQLITE_TRANSIENT makes SQLite copy the
    // text before returning. A null text is refused above; bind_null() is the way to store NULL.
    return report_bind("bind_string sqlite3_bind_text", sqlite3_bind_text(_stmt, index, text, -1, SQLITE_TRANSIENT));
}

int SqliteStatement::bind_null(const char* name) {
    int index = parameter_index(name);
    if (index == 0) {
        return 1;
    }
    return report_bind("bind_null sqlite3_bind_null", sqlite3_bind_null(_stmt, index));
}

int SqliteStatement::bind_blob(const char* name, const char* bytes, int length) {
    LVX_CHECK_RETURN(bytes != nullptr, 1);
    // An empty blob is refused rather than bound.
    LVX_CHECK_RETURN(length > 0, 1);
    int index = parameter_index(name);
    if (index == 0) {
        return 1;
    }
    // Copied, so that the caller's buffer may go before the statement is reset.
    return report_bind("bind_blob sqlite3_bind_text", sqlite3_bind_blob(_stmt, index, bytes, length, SQLITE_TRANSIENT));
}

int SqliteStatement::get_column_index_by_name(const char* column) const {
    if (column == nullptr) {
        return -1;
    }
    size_t length = std::strlen(column);
    for (size_t i = 0; i < _column_names.size(); ++i) {
        const std::string& name = _column_names[i];
        // Names must match byte for byte, including case. When two columns share a name, the first
        // one wins.
        if (name.size() == length && std::memcmp(name.data(), column, length) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Unlike the plain search, this also requires a held statement, so the named getters fail with 1
// after close().
int SqliteStatement::column_index(const char* column) {
    int index = get_column_index_by_name(column);
    LVX_CHECK_RETURN(index >= 0 && _stmt != nullptr, -1);
    return index;
}

int SqliteStatement::get_int32(const char* column, int& out) {
    int index = column_index(column);
    return index < 0 ? 1 : get_int32(index, out);
}

int SqliteStatement::get_int64(const char* column, long long& out) {
    int index = column_index(column);
    return index < 0 ? 1 : get_int64(index, out);
}

int SqliteStatement::get_double(const char* column, double& out) {
    int index = column_index(column);
    return index < 0 ? 1 : get_double(index, out);
}

bool SqliteStatement::valid_column(int column) const {
    // SQLite leaves a column outside the result undefined.
    LVX_CHECK_RETURN(column >= 0 && _stmt != nullptr && static_cast<size_t>(column) < _column_names.size(), false);
    return true;
}

int SqliteStatement::get_int32(int column, int& out) {
    if (!valid_column(column)) {
        return 1;
    }
    // SQLite converts other types itself: NULL reads as 0, and a larger integer keeps only its
    // lower 32 bits. get_type() tells NULL from a real 0.
    out = sqlite3_column_int(_stmt, column);
    return 0;
}

int SqliteStatement::get_int64(int column, long long& out) {
    if (!valid_column(column)) {
        return 1;
    }
    out = sqlite3_column_int64(_stmt, column);
    return 0;
}

int SqliteStatement::get_double(int column, double& out) {
    if (!valid_column(column)) {
        return 1;
    }
    out = sqlite3_column_double(_stmt, column);
    return 0;
}

int SqliteStatement::get_type(int column, int& out) {
    if (!valid_column(column)) {
        return 1;
    }
    // Ask for the type before reading the value: a conversion made by another getter can leave
    // SQLite's answer undefined.
    out = sqlite3_column_type(_stmt, column);
    return 0;
}

int SqliteStatement::get_string(int column, std::string& out) {
    if (!valid_column(column)) {
        return 1;
    }
    // The text must be fetched before its byte count, since this call may convert the value to
    // UTF-8 and change its length. Using the count keeps embedded zero bytes. A NULL column leaves
    // out untouched and still returns 0, so callers reusing a string must clear it first.
    const unsigned char* text = sqlite3_column_text(_stmt, column);
    if (text != nullptr) {
        out.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(_stmt, column)));
    }
    return 0;
}

int SqliteStatement::get_type(const char* column, int& out) {
    int index = column_index(column);
    return index < 0 ? 1 : get_type(index, out);
}

int SqliteStatement::get_string(const char* column, std::string& out) {
    int index = column_index(column);
    return index < 0 ? 1 : get_string(index, out);
}

int SqliteStatement::close() {
    if (_stmt == nullptr) {
        return SQLITE_OK;
    }
    // sqlite3_finalize always frees the statement; a non-zero result only
    // repeats the error of its last step, so the handle is never kept.
    int ret = sqlite3_finalize(_stmt);
    _stmt = nullptr;
    // Clearing the names makes later lookups by name or index fail instead of reaching a finalized
    // statement. _sql stays, since reset() reads it after calling close().
    _column_names.clear();
    _parameter_names.clear();
    if (ret != SQLITE_OK) {
        internal_log(LOG_CLASS_ERROR, "SqliteStatement::close sqlite3_finalize error[%d]", ret);
    }
    return ret;
}

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra
