#include "search/file_search_database_pool.h"

namespace quendra {
namespace drovik {
namespace lumivex {

FileSearchDatabasePool::FileSearchDatabasePool(const base::database::DatabaseKeyProvider& key_provider)
    : StoreDatabasePool<FileSearchDatabase>(key_provider, "FileSearchDatabasePool") {}

BrowserCode FileSearchDatabasePool::initialize(const char* path) {
    return initialize_pool(LVX_CALL_SITE, path, nullptr, 0, boost::function<int(FileSearchDatabase&)>(), false);
}

int FileSearchDatabasePool::close() { return close_pool(); }

int FileSearchDatabasePool::execute_search(const std::string& query,
                                           std::vector<boost::property_tree::ptree>& results, int& search_type) {
    if (query.empty()) {
        log_assert_fail(LVX_CALL_SITE);
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    return run_on_store(LVX_CALL_SITE,
                        [&](FileSearchDatabase& store) { return store.execute_search(query, results, search_type); });
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
