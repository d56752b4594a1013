#ifndef LUMIVEX_SEARCH_FILE_SEARCH_DATABASE_POOL_H
#define LUMIVEX_SEARCH_FILE_SEARCH_DATABASE_POOL_H

#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>

#include "lumivex/browser_code.h"
#include "search/file_search_database.h"
#include "updater/store_database_pool.h"

namespace quendra {
namespace drovik {
namespace lumivex {

// The search side's door to lumivex.db: lends a FileSearchDatabase per search.
// The tables belong to the store pools of the same file, which are opened
// first; this pool creates none. Usable from several threads at once; close()
// may run while a search does and interrupts it, a similarity search on the
// vector database included. Codes: 0 success, 3 store failure, 6 no object,
// 7 bad argument.
class FileSearchDatabasePool : public StoreDatabasePool<FileSearchDatabase> {
public:
    explicit FileSearchDatabasePool(const base::database::DatabaseKeyProvider& key_provider);

    // `path` is lumivex.db's; the vector database lies beside it. The store
    // opened to check the file is not kept.
    BrowserCode initialize(const char* path);
    int close();
    // Runs one JSON search request; `search_type` tells the caller how to
    // shape the answer (-1 when the request could not be read).
    int execute_search(const std::string& query, std::vector<boost::property_tree::ptree>& results,
                       int& search_type);
    // The same, the rows written as the JSON text of the answer's "result"
    // array ("[]" when there are none), which is the text
    // convert_vector_ptree_to_string makes of the result objects.
    int execute_search(const std::string& query, std::string& result_text, int& search_type);

private:
    int search(const std::string& query, SearchAnswer& answer, int& search_type);
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
