#ifndef LUMIVEX_UPDATER_STORE_DATABASE_POOL_H
#define LUMIVEX_UPDATER_STORE_DATABASE_POOL_H

#include <cstddef>
#include <exception>
#include <new>
#include <string>

#include <boost/core/noncopyable.hpp>
#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>

#include "base/database/database_connection.h"
#include "base/database/database_container.h"
#include "base/log.h"
#include "base/notify_center.h"
#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace lumivex {

// Where a pool operation was called from, for its assertion lines.
struct CallSite {
    const char* file;
    int line;
};
#define LVX_CALL_SITE (::quendra::drovik::lumivex::CallSite{__FILE__, __LINE__})

// Logs "ASSERT FAIL @ file(line)" for a call site.
void log_assert_fail(const CallSite& site);

// One schema object a pool makes when it is missing. `create_sql` is one
// script with its own "BEGIN IMMEDIATE TRANSACTION" and commit; `what` names
// it in the failure line "<Pool>::initialize execute_sql <what> fail[%d]".
struct StoreSchemaEntry {
    const char* type;  // "table" or "trigger"
    const char* name;
    const char* create_sql;
    const char* what;
};

// Runs the scripts of the missing entries, in order, on `connection`; the
// first failure is rolled back (when its transaction is still open), logged
// and returned, and the entries after it are not tried. Existing objects are
// left exactly as they are.
int create_missing_schema(base::database::SqliteConnection& connection, const char* pool_name,
                          const StoreSchemaEntry* schema, size_t count);

// The logic every picture store pool shares: opening the file with its
// schema, and lending one store to each operation. The pool may be used from
// several threads; each borrower gets a store of its own, and close() may run
// while another thread holds one (its statement is interrupted and the store
// is closed when it comes back).
template <typename DB>
class StoreDatabasePool : public base::NotifyCenter, private boost::noncopyable {
public:
    typedef boost::shared_ptr<DB> DBPtr;
    typedef base::database::DatabaseContainer<DB> Container;

protected:
    StoreDatabasePool(const base::database::DatabaseKeyProvider& key_provider, const char* pool_name)
        : _container(key_provider), _pool_name(pool_name) {}

    // Opens `path`: null 7; creates the missing schema entries, switches the
    // file to WAL, opens the container and fetches one store. `check` (when
    // set) must give 0 on it; with `keep_store` the store then stays idle in
    // the pool, otherwise it is dropped. 0, or 3 (6 when no connection object
    // could be made), every failure logged.
    BrowserCode initialize_pool(const CallSite& site, const char* path, const StoreSchemaEntry* schema,
                                size_t schema_count, const boost::function<int(DB&)>& check, bool keep_store);

    // initialize_pool for the five store pools: the store must count its
    // rows, and stays idle in the pool.
    template <size_t N>
    BrowserCode initialize_store_pool(const CallSite& site, const char* path, const StoreSchemaEntry (&schema)[N]) {
        return initialize_pool(site, path, schema, N, &StoreDatabasePool::count_rows, true);
    }

    // Closes the idle stores at once and lent ones when they come back.
    int close_pool() {
        _container.close_all_databases();
        return 0;
    }

    // The check of the five stores' pools: the store can count its rows.
    static int count_rows(DB& db) {
        int rows = 0;
        return db.count(rows);
    }

    // Lends a store to `op(DB&)` and puts it back before looking at the
    // result: 0, or 3 (logged) when no store could be lent or `op` failed.
    template <typename Op>
    BrowserCode run_on_store(const CallSite& site, Op op);

    // The batch operations: an empty list or tree is 7 (logged) and no
    // store is fetched; otherwise `method` runs on a lent store.
    template <typename Arg>
    BrowserCode run_batch_on_store(const CallSite& site, const Arg& arg, int (DB::*method)(const Arg&)) {
        if (arg.empty()) {
            log_assert_fail(site);
            return BROWSER_CODE_INVALID_ARGUMENT;
        }
        return run_on_store(site, [&](DB& db) { return (db.*method)(arg); });
    }

    // The query of the stores that have one.
    BrowserCode run_query_on_store(const CallSite& site, unsigned first, unsigned unused, unsigned last,
                                   boost::property_tree::ptree& tree, unsigned* total,
                                   int (DB::*method)(unsigned, unsigned, unsigned, boost::property_tree::ptree&,
                                                     unsigned*)) {
        return run_on_store(site, [&](DB& db) { return (db.*method)(first, unused, last, tree, total); });
    }

    // The sync cursors of the stores that keep them.
    BrowserCode select_cursor_on_store(const CallSite& site, std::string& cursor, int& sync_count,
                                       int& null_cursor_cycle, const std::string& name) {
        return run_on_store(site,
                            [&](DB& db) { return db.select_sync_cursor(cursor, sync_count, null_cursor_cycle, name); });
    }
    BrowserCode add_cursor_on_store(const CallSite& site, const std::string& cursor, int sync_count,
                                    int null_cursor_cycle, const std::string& name) {
        return run_on_store(site,
                            [&](DB& db) { return db.add_sync_cursor(cursor, sync_count, null_cursor_cycle, name); });
    }

    Container _container;

private:
    const char* _pool_name;
};

template <typename DB>
BrowserCode StoreDatabasePool<DB>::initialize_pool(const CallSite& site, const char* path,
                                                   const StoreSchemaEntry* schema, size_t schema_count,
                                                   const boost::function<int(DB&)>& check, bool keep_store) {
    if (path == nullptr) {
        log_assert_fail(site);
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    boost::shared_ptr<base::database::SqliteConnection> connection;
    try {
        connection = boost::make_shared<base::database::SqliteConnection>();
    } catch (const std::bad_alloc&) {
        log_assert_fail(site);
        return BROWSER_CODE_CREATE_FAILED;
    }
    BrowserCode result = BROWSER_CODE_STORE_FAILED;
    try {
        int ret = connection->initialize(true, path, nullptr, 0);
        if (ret != 0) {
            internal_log(LOG_CLASS_ERROR, "%s::initialize[%s] fail[%d]", _pool_name, path, ret);
            return BROWSER_CODE_STORE_FAILED;
        }
        if (create_missing_schema(*connection, _pool_name, schema, schema_count) == 0) {
            connection->execute_sql("pragma journal_mode=wal");
            _container.set_opened(true);
            _container.set_database_path(path);
            typename Container::Lease store(_container);
            if (!store) {
                internal_log(LOG_CLASS_ERROR, "%s::initialize fetch_databaseptr fail", _pool_name);
                _container.close_all_databases();
            } else if (check && check(*store) != 0) {
                // The closed pool closes the store when it comes back.
                _container.close_all_databases();
                log_assert_fail(site);
            } else {
                if (!keep_store) {
                    store.drop();
                }
                result = BROWSER_CODE_SUCCESS;
            }
        }
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "%s::initialize exception[%s]", _pool_name, e.what());
        _container.close_all_databases();
        result = BROWSER_CODE_STORE_FAILED;
    }
    connection->close();
    return result;
}

template <typename DB>
template <typename Op>
BrowserCode StoreDatabasePool<DB>::run_on_store(const CallSite& site, Op op) {
    int ret = 1;
    try {
        typename Container::Lease store(_container);
        if (!store) {
            log_assert_fail(site);
            return BROWSER_CODE_STORE_FAILED;
        }
        ret = op(*store);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "%s exception[%s]", _pool_name, e.what());
        ret = 1;
    }
    if (ret != 0) {
        log_assert_fail(site);
        return BROWSER_CODE_STORE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
