#ifndef LUMIVEX_BASE_DATABASE_DATABASE_CONNECTION_H
#define LUMIVEX_BASE_DATABASE_DATABASE_CONNECTION_H

#include <boost/core/noncopyable.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

struct sqlite3;

namespace quendra {
namespace drovik {
namespace base {
namespace database {

// The order of "quendradroviksort": plain byte order of UTF-8, shorter prefix
// first, no case folding. A null text compares as an empty one. Returns -1, 0, 1.
int cache_file_cmp(void* user_data, int len1, const void* s1, int len2, const void* s2);

// Busy handler of every connection: retries a locked database every 10 ms and
// gives up (0) once SQLite has called it more than 50 times for the same lock.
int sqlite_timeout_handler(void* user_data, int count);

// Owner of one SQLite connection. Results are SQLite codes (0 OK, 8 read-only);
// 1 also stands for a failed precondition. Every failure is logged at 64.
// Used by one thread at a time: connections of the stores are opened without
// SQLite's mutex and lent to one borrower at a time by their pool.
// Must be owned by a boost::shared_ptr (statements it makes share it).
class SqliteConnection : public boost::enable_shared_from_this<SqliteConnection>, private boost::noncopyable {
public:
    SqliteConnection();
    virtual ~SqliteConnection();

    // Opens (creating when missing) the file at the UTF-8 `path`, registers the
    // collation, the full-text tokenizers and "lshsearch", and the busy policy.
    // 8 (connection closed) when the database is read-only. A non-empty key is
    // refused: the SQLite underneath cannot encrypt.
    int initialize(bool no_mutex, const char* path, const void* key, int key_len);
    // The same, but the file must exist.
    int initialize_without_create(bool no_mutex, const char* path, const void* key, int key_len);
    // Always an error (the SQLite underneath cannot encrypt); 1 when not open.
    int encrypt_rekey(const void* key, int len);

    bool table_existed(const char* name);
    // 0 when every statement of `sql` ran to OK, ROW or DONE; else the SQLite code.
    int execute_sql(const char* sql);
    int begin_read_transaction();
    int begin_write_transaction();
    int commit_transaction();
    int rollback_transaction();
    // True while a transaction is open (the connection is not in autocommit
    // mode); false when not open.
    bool in_transaction() const;
    // 0 when not open; a failed close (statements still prepared) keeps the
    // connection open and usable.
    int close();

    sqlite3* native_connection() const { return _db; }

private:
    int open(int flags, const char* path, const void* key, int key_len);

    sqlite3* _db;
};

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
