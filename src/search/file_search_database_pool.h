#ifndef LUMIVEX_SEARCH_FILE_SEARCH_DATABASE_POOL_H
#define LUMIVEX_SEARCH_FILE_SEARCH_DATABASE_POOL_H

#include <string>
#include <vector>

#include <boost/core/noncopyable.hpp>
#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>

#include "base/database_container.h"
#include "base/notify_center.h"
#include "lumivex/browser_code.h"
#include "search/file_search_database.h"

namespace quendra {
namespace drovik {
namespace lumivex {

// The search side's door to lumivex.db: lends a FileSearchDatabase per search.
// The tables belong to the store pools of the same file, which are opened
// first; this pool creates none. Usable from several threads at once; close()
// may run while a search does and interrupts it (also a similarity search).
// Codes: 0 success, 3 store failure, 6 no object, 7 bad argument.
class FileSearchDatabasePool : public base::NotifyCenter, private boost::noncopyable {
public:
    typedef boost::function<void const*(int&)> KeyProvider;

    explicit FileSearchDatabasePool(const KeyProvider& key_provider);
    virtual ~FileSearchDatabasePool();

    // `path` is lumivex.db's; the vector database lies beside it.
    BrowserCode initialize(const char* path);
    int close();
    // Runs one JSON search request; `search_type` tells the caller how to shape the answer.
    int execute_search(const std::string& query, std::vector<boost::property_tree::ptree>& results,
                       int& search_type);

private:
    base::database::DatabaseContainer<FileSearchDatabase, KeyProvider> _container;
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
