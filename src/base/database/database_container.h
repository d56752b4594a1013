#ifndef LUMIVEX_BASE_DATABASE_DATABASE_CONTAINER_H
#define LUMIVEX_BASE_DATABASE_DATABASE_CONTAINER_H

#include <sqlite3.h>

#include <atomic>
#include <exception>
#include <list>
#include <string>

#include <boost/core/noncopyable.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "base/database/database_connection.h"
#include "base/log.h"

namespace quendra {
namespace drovik {
namespace base {
namespace database {

// Gives the key bytes (or null) for a new store and writes their length.
typedef boost::function<const void*(int& key_len)> DatabaseKeyProvider;

// A store's native_connection() is either the raw handle or its connection.
inline sqlite3* native_handle_of(sqlite3* handle) { return handle; }
inline sqlite3* native_handle_of(const boost::shared_ptr<SqliteConnection>& connection) {
    return connection ? connection->native_connection() : nullptr;
}

// A store that runs SQL on a second connection as well (the search store's
// vector database) names it through native_side_connection(), so that closing
// the pool interrupts statements there too. Stores without one have none.
template <typename DB>
auto side_handle_of(DB& db, int /*preferred*/) -> decltype(native_handle_of(db.native_side_connection())) {
    return native_handle_of(db.native_side_connection());
}
template <typename DB>
sqlite3* side_handle_of(DB& /*db*/, long /*fallback*/) {
    return nullptr;
}

// A pool of fully initialized stores of one database file. A store is lent to
// one borrower at a time (its connection has no SQLite mutex); borrowers run
// SQL without any pool lock, and put the same pointer back on every path. A
// store is made whenever none is idle; the number is not limited.
//
// DB needs: a default constructor, int initialize(const char* path,
// const void* key, int key_len) giving 0 on success, native_connection() (see
// native_handle_of) and close(); native_side_connection() is optional.
//
// Closing the pool interrupts every statement still running on a lent store
// (through a progress handler that watches the opened flag); such a store is
// closed when it comes back.
template <typename DB>
class DatabaseContainer : private boost::noncopyable {
public:
    typedef boost::shared_ptr<DB> DBPtr;

    // A store lent for one scope: fetched by the constructor (empty when none
    // could be lent), put back by the destructor on every path.
    class Lease : private boost::noncopyable {
    public:
        explicit Lease(DatabaseContainer& container) : _container(container), _db(container.fetch_databaseptr()) {}
        ~Lease() {
            try {
                _container.putback_databaseptr(_db);
            } catch (const std::exception& e) {
                internal_log(LOG_CLASS_ERROR, "putback_databaseptr exception[%s]", e.what());
            }
        }

        explicit operator bool() const { return static_cast<bool>(_db); }
        DB& operator*() const { return *_db; }
        DB* operator->() const { return _db.get(); }
        // Gives the store up without putting it back: it closes when it goes.
        void drop() { _db.reset(); }

    private:
        DatabaseContainer& _container;
        DBPtr _db;
    };

    explicit DatabaseContainer(const DatabaseKeyProvider& key_provider = DatabaseKeyProvider())
        : _opened(false), _key_provider(key_provider), _progress_period(1) {}

    // Idle stores are released without close(); each one's own destructor
    // closes it.
    virtual ~DatabaseContainer() {}

    // The owner sets the opened flag directly before the path when it opens the pool.
    void set_opened(bool opened) { _opened.store(opened); }
    bool is_opened() const { return _opened.load(); }

    // A null path clears it (the pool then lends nothing).
    void set_database_path(const char* path) {
        boost::recursive_mutex::scoped_lock lock(_mutex);
        _path = path != nullptr ? path : "";
    }

    // The store idle longest, or a new one; empty while the pool is not open
    // or when a new store could not be made (logged).
    DBPtr fetch_databaseptr() {
        boost::recursive_mutex::scoped_lock lock(_mutex);
        if (_path.empty()) {
            return DBPtr();
        }
        DBPtr db;
        if (!_idle.empty()) {
            db = _idle.front();
            _idle.pop_front();
        } else {
            db = create_initialized_db();
            if (!db) {
                return DBPtr();
            }
        }
        sqlite3* handle = native_handle_of(db->native_connection());
        if (handle != nullptr) {
            sqlite3_progress_handler(handle, _progress_period, &DatabaseContainer::progress_monitor_handler, this);
        }
        sqlite3* side = side_handle_of(*db, 0);
        if (side != nullptr) {
            sqlite3_progress_handler(side, _progress_period, &DatabaseContainer::progress_monitor_handler, this);
        }
        return db;
    }

    // Keeps the store for the next borrower, or closes it when the pool was
    // closed meanwhile.
    void putback_databaseptr(const DBPtr& db) {
        if (!db) {
            return;
        }
        sqlite3* handle = native_handle_of(db->native_connection());
        if (handle != nullptr) {
            sqlite3_progress_handler(handle, 0, nullptr, nullptr);
        } else {
            internal_log(LOG_CLASS_ERROR, "putback_databaseptr conn is null");
        }
        sqlite3* side = side_handle_of(*db, 0);
        if (side != nullptr) {
            sqlite3_progress_handler(side, 0, nullptr, nullptr);
        }
        boost::recursive_mutex::scoped_lock lock(_mutex);
        if (!_path.empty()) {
            try {
                _idle.push_back(db);
                return;
            } catch (const std::exception& e) {
                internal_log(LOG_CLASS_ERROR, "putback_databaseptr exception[%s]", e.what());
            }
        } else if (!_idle.empty()) {
            LVX_ASSERT_FAIL();
        }
        db->close();
    }

    // Closes every idle store, forgets the path and clears the opened flag, so
    // that statements on lent stores stop at their next instruction.
    void close_all_databases() {
        boost::recursive_mutex::scoped_lock lock(_mutex);
        for (typename std::list<DBPtr>::iterator it = _idle.begin(); it != _idle.end(); ++it) {
            (*it)->close();
        }
        _idle.clear();
        _path.clear();
        _opened.store(false);
    }

    // The SQLite progress callback of lent stores; runs on the borrower's
    // thread, so it reads only the atomic flag. Non-zero interrupts.
    static int progress_monitor_handler(void* container) {
        return static_cast<DatabaseContainer*>(container)->_opened.load() ? 0 : 1;
    }

protected:
    // A new store, not yet initialized.
    virtual DBPtr create_db_ptr() { return DBPtr(new DB()); }

private:
    // Runs under the lock.
    DBPtr create_initialized_db() {
        int ret = 1;
        try {
            int key_len = 0;
            const void* key = _key_provider ? _key_provider(key_len) : nullptr;
            DBPtr db = create_db_ptr();
            if (db) {
                ret = db->initialize(_path.c_str(), key, key_len);
                if (ret == 0) {
                    return db;
                }
            }
        } catch (const std::exception& e) {
            internal_log(LOG_CLASS_ERROR, "fetch_databaseptr exception[%s]", e.what());
        }
        internal_log(LOG_CLASS_ERROR, "fetch_databaseptr error[%d]", ret);
        return DBPtr();
    }

    boost::recursive_mutex _mutex;
    std::list<DBPtr> _idle;
    std::string _path;
    std::atomic<bool> _opened;
    DatabaseKeyProvider _key_provider;
    int _progress_period;
};

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
