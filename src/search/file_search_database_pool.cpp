#include "search/file_search_database_pool.h"

#include <exception>
#include <new>

#include <boost/shared_ptr.hpp>

#include "base/database_connection.h"
#include "base/log.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using base::database::SqliteConnection;

FileSearchDatabasePool::FileSearchDatabasePool(const KeyProvider& key_provider) : _container(key_provider) {}

FileSearchDatabasePool::~FileSearchDatabasePool() {}

BrowserCode FileSearchDatabasePool::initialize(const char* path) {
    LVX_CHECK_RETURN(path != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    boost::shared_ptr<SqliteConnection> connection(new (std::nothrow) SqliteConnection());
    LVX_CHECK_RETURN(connection, BROWSER_CODE_CREATE_FAILED);
    int ret = connection->initialize(true, path, nullptr, 0);
    if (ret != 0) {
        internal_log(64, "FileSearchDatabasePool::initialize[%s] fail[%d]", path, ret);
        return BROWSER_CODE_STORE_FAILED;
    }
    connection->execute_sql("pragma journal_mode=wal");
    connection->close();

    _container.set_opened(true);
    _container.set_database_path(path);
    // The check opens a store; it is dropped rather than kept idle.
    base::database::DatabaseContainer<FileSearchDatabase, KeyProvider>::DBPtr store = _container.fetch_databaseptr();
    if (!store) {
        internal_log(64, "FileSearchDatabasePool::initialize fetch_databaseptr fail");
        _container.set_database_path(nullptr);
        return BROWSER_CODE_STORE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

int FileSearchDatabasePool::close() {
    _container.close_all_databases();
    return BROWSER_CODE_SUCCESS;
}

int FileSearchDatabasePool::execute_search(const std::string& query, std::vector<boost::property_tree::ptree>& results,
                                           int& search_type) {
    LVX_CHECK_RETURN(!query.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    base::database::DatabaseContainer<FileSearchDatabase, KeyProvider>::DBPtr store = _container.fetch_databaseptr();
    LVX_CHECK_RETURN(store, BROWSER_CODE_STORE_FAILED);
    int ret = store->execute_search(query, results, search_type);
    _container.putback_databaseptr(store);
    LVX_CHECK_RETURN(ret == 0, BROWSER_CODE_STORE_FAILED);
    return BROWSER_CODE_SUCCESS;
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
