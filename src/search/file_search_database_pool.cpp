/*
 * Each call borrows one FileSearchDatabase from the pool base class, runs a single JSON request on
 * it and hands back the store's code. Both execute_search forms go through search(), which fills a
 * SearchAnswer local to the call, so concurrent searches share no rows. They differ only in how
 * that answer is written out at the end.
 */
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
    SearchAnswer answer;
    int ret = search(query, answer, search_type);
    answer.append_to(results);
    return ret;
}

int FileSearchDatabasePool::execute_search(const std::string& query, std::string& result_text, int& search_type) {
    SearchAnswer answer;
    int ret = search(query, answer, search_type);
    // The text is replaced, not appended to, and is set on failure too: an empty query returns the
    // invalid argument code with "[]" here.
    result_text = answer.to_json();
    return ret;
}

int FileSearchDatabasePool::search(const std::string& query, SearchAnswer& answer, int& search_type) {
    if (query.empty()) {
        log_assert_fail(LVX_CALL_SITE);
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    // Rows found before a failure stay in the answer: the caller writes them
    // either way.
    return run_on_store(LVX_CALL_SITE,
                        [&](FileSearchDatabase& store) { return store.execute_search(query, answer, search_type); });
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
