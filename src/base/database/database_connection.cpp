/*
 * Opens, configures and closes one SQLite connection and runs plain SQL on it. Both initialize
 * functions choose flags and hand over to open(), which registers the collation and full-text
 * extensions, sets the busy policy and refuses read-only databases; a failing step closes the
 * handle again. The transaction functions are fixed statements sent through execute_sql(), while
 * table_existed() uses a prepared statement that shares ownership of the connection. All of them
 * depend on _db, which is null whenever the connection is not open.
 */
#include "base/database/database_connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "base/database/database_statement.h"
#include "base/log.h"
#include "base/platform_api_mac.h"
#include "fts5_ext/fts5_extension.h"

namespace quendra {
namespace drovik {
namespace base {
namespace database {

namespace {

// SQL refers to the collation by this name, so a schema that uses it can only be worked with on
// connections where open() has registered it.
const char kCollationName[] = "quendradroviksort";
const int kBusyRetries = 50;
const int kBusySleepMs = 10;

}  // namespace

int cache_file_cmp(void* /*user_data*/, int len1, const void* s1, int len2, const void* s2) {
    if (s1 == nullptr || len1 < 0) {
        len1 = 0;
    }
    if (s2 == nullptr || len2 < 0) {
        len2 = 0;
    }
    int common = std::min(len1, len2);
    // The shared prefix decides first and the length breaks a tie: "ab" against "abc" compares 2
    // equal bytes, then 2 < 3 gives -1.
    int order = common > 0 ? std::memcmp(s1, s2, static_cast<size_t>(common)) : 0;
    if (order != 0) {
        return order < 0 ? -1 : 1;
    }
    if (len1 == len2) {
        return 0;
    }
    return len1 < len2 ? -1 : 1;
}

int sqlite_timeout_handler(void* /*user_data*/, int count) {
    // SQLite counts from 0, so calls 0 to 50 each sleep 10 ms and call 51 gives up, after at least
    // 510 ms of waiting.
    if (count > kBusyRetries) {
        internal_log(LOG_CLASS_ERROR, "sqlite_timeout_handler retry times > %d ->failed", count);
        return 0;
    }
    platform::sleep(kBusySleepMs);
    return 1;
}

SqliteConnection::SqliteConnection() : _db(nullptr) {}

SqliteConnection::~SqliteConnection() { close(); }

int SqliteConnection::initialize(bool no_mutex, const char* path, const void* key, int key_len) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE |
                (no_mutex ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX);
    return open(flags, path, key, key_len);
}

// Without SQLITE_OPEN_CREATE a missing file is an open error instead of a new empty database.
int SqliteConnection::initialize_without_create(bool no_mutex, const char* path, const void* key, int key_len) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE | (no_mutex ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX);
    return open(flags, path, key, key_len);
}

int SqliteConnection::open(int flags, const char* path, const void* key, int key_len) {
    LVX_CHECK_RETURN(path != nullptr, 1);
    LVX_CHECK_RETURN(_db == nullptr, 1);
    // Zero means SQLite was built without its mutex code, and then even separate connections must
    // not run on different threads.
    LVX_CHECK_RETURN(sqlite3_threadsafe() != 0, 1);

    // SQLite may be built to read "file:..." names as URIs, whose query part
    // could change how the file is opened; such a name is a relative file name.
    std::string file_name(path);
    // For example "file:a.db?mode=ro" becomes "./file:a.db?mode=ro", which no longer starts with
    // the URI scheme.
    if (file_name.compare(0, 5, "file:") == 0) {
        file_name.insert(0, "./");
    }

    sqlite3* db = nullptr;
    int ret = sqlite3_open_v2(file_name.c_str(), &db, flags, nullptr);
    if (ret != SQLITE_OK) {
        internal_log(LOG_CLASS_ERROR, "SqliteConnection::initialize sqlite3_open_v2 error[%d]", ret);
        // A failed open usually still allocates a handle.
        sqlite3_close(db);
        return ret;
    }
    // Stored before the remaining steps, because their error paths release the handle through
    // close().
    _db = db;

    ret = sqlite3_create_collation(_db, kCollationName, SQLITE_UTF8, nullptr, &cache_file_cmp);
    if (ret != SQLITE_OK) {
        close();
        internal_log(LOG_CLASS_ERROR, "SqliteConnection::initialize sqlite3_create_collation error[%d]", ret);
        return ret;
    }

    ret = register_fts5_extensions(_db);
    if (ret != SQLITE_OK) {
        close();
        internal_log(LOG_CLASS_ERROR, "SqliteConnection::initialize register_fts5_extensions error[%d]", ret);
        return ret;
    }

    if (key != nullptr && key_len > 0) {
        // This SQLite has no encryption: a keyed database cannot be opened, and
        // a new one must not be written in the clear as if it were keyed.
        close();
        ret = SQLITE_ERROR;
        internal_log(LOG_CLASS_ERROR, "SqliteConnection::initialize sqlite3_key error[%d]", ret);
        return ret;
    }

    ret = sqlite3_busy_timeout(_db, 100);
    if (ret != SQLITE_OK) {
        close();
        internal_log(LOG_CLASS_ERROR, "SqliteConnection::initialize sqlite3_busy_timeout error[%d]", ret);
        return ret;
    }

    // Replaces the time-out above: only the handler's retry policy holds.
    ret = sqlite3_busy_handler(_db, &sqlite_timeout_handler, nullptr);
    if (ret != SQLITE_OK) {
        close();
        internal_log(LOG_CLASS_ERROR, "SqliteConnection::initialize sqlite3_busy_handler error[%d]", ret);
        return ret;
    }

    // SQLite may open a write-protected file read-only even when SQLITE_OPEN_READWRITE was asked
    // for, so a successful open does not prove that writing is possible.
    if (sqlite3_db_readonly(_db, "main") != 0) {
        close();
        internal_log(LOG_CLASS_ERROR, "database is readonly path[%s]", path);
        return SQLITE_READONLY;
    }
    return SQLITE_OK;
}

int SqliteConnection::encrypt_rekey(const void* /*key*/, int /*len*/) {
    LVX_CHECK_RETURN(_db != nullptr, 1);
    int ret = SQLITE_ERROR;
    internal_log(LOG_CLASS_ERROR, "SqliteConnection::encrypt_rekey sqlite3_rekey error[%d]", ret);
    return ret;
}

// False means either that there is no such table or that the lookup failed. Views are not counted,
// since their type in sqlite_master differs.
bool SqliteConnection::table_existed(const char* name) {
    LVX_CHECK_RETURN(name != nullptr, false);
    LVX_CHECK_RETURN(_db != nullptr, false);
    try {
        SqliteStatement statement(shared_from_this());
        if (statement.prepare("SELECT name FROM sqlite_master WHERE type='table' AND name=:tbl_name") != 0) {
            return false;
        }
        if (statement.bind_string(":tbl_name", name) != 0) {
            return false;
        }
        bool found = statement.exec() == SQLITE_ROW;
        statement.close();
        return found;
    } catch (const std::exception& e) {
        // Only a connection that no shared pointer owns gets here.
        internal_log(LOG_CLASS_ERROR, "SqliteConnection::table_existed exception[%s]", e.what());
        return false;
    }
}

int SqliteConnection::execute_sql(const char* sql) {
    LVX_CHECK_RETURN(sql != nullptr, 1);
    LVX_CHECK_RETURN(_db != nullptr, 1);
    char* error = nullptr;
    // SQLite allocates the message only on an error; it must be released with sqlite3_free, which
    // accepts the null left by a success.
    int ret = sqlite3_exec(_db, sql, nullptr, nullptr, &error);
    if (ret == SQLITE_OK || ret == SQLITE_ROW || ret == SQLITE_DONE) {
        ret = SQLITE_OK;
    } else {
        internal_log(LOG_CLASS_ERROR, "SqliteConnection::execute_sql sqlite3_exec error[%d][%s]", ret,
                     error != nullptr ? error : sqlite3_errstr(ret));
    }
    sqlite3_free(error);
    return ret;
}

// Takes no lock until the first statement touches the database; a later write has to upgrade the
// lock and can fail as busy.
int SqliteConnection::begin_read_transaction() { return execute_sql("BEGIN DEFERRED TRANSACTION"); }

// Takes the write lock at once, so waiting for another writer happens here and not halfway through
// the work.
int SqliteConnection::begin_write_transaction() { return execute_sql("BEGIN IMMEDIATE TRANSACTION"); }

int SqliteConnection::commit_transaction() { return execute_sql("COMMIT TRANSACTION"); }

int SqliteConnection::rollback_transaction() { return execute_sql("ROLLBACK TRANSACTION"); }

// BEGIN turns autocommit off, and COMMIT or ROLLBACK turns it on again. SQLite also rolls back by
// itself after some errors, which this reveals.
bool SqliteConnection::in_transaction() const { return _db != nullptr && sqlite3_get_autocommit(_db) == 0; }

int SqliteConnection::close() {
    if (_db == nullptr) {
        return SQLITE_OK;
    }
    // sqlite3_close refuses with SQLITE_BUSY while statements are not finalized. _db is cleared
    // only after success, so the call can be repeated once they are closed.
    int ret = sqlite3_close(_db);
    if (ret != SQLITE_OK) {
        internal_log(LOG_CLASS_ERROR, "SqliteConnection::close sqlite3_close error[%d]", ret);
        return ret;
    }
    _db = nullptr;
    return SQLITE_OK;
}

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra
