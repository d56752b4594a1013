#ifndef LUMIVEX_UPDATER_VECTOR_DIFF_VECTORDIFF_DATABASE_POOL_H
#define LUMIVEX_UPDATER_VECTOR_DIFF_VECTORDIFF_DATABASE_POOL_H

#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>

#include "lumivex/browser_code.h"
#include "updater/store_database_pool.h"
#include "updater/vector_diff/vectordiff_database.h"

namespace quendra {
namespace drovik {
namespace lumivex {

// The door to "picvector.db": the vectors, their full-text index and the
// vector sync cursor. Operations run on the caller's thread: 0, 3 store
// failure, 7 bad argument.
class VectorDiffDatabasePool : public StoreDatabasePool<VectorDiffDatabase> {
public:
    explicit VectorDiffDatabasePool(const base::database::DatabaseKeyProvider& key_provider);

    // Creates "version", "image_vector", "lsh_code_table" with its two
    // triggers (a missing trigger also on a file that has the table) and
    // "sync_cursor" when missing.
    BrowserCode initialize(const char* path);
    int close();

    BrowserCode batch_add_vectordiff_items(const std::vector<boost::property_tree::ptree>& items);
    BrowserCode batch_del_vectordiff_items(const std::vector<boost::property_tree::ptree>& items);
    BrowserCode batch_update_vectordiff_items(const boost::property_tree::ptree& tree);
    BrowserCode select_sync_cursor(std::string& cursor, int& sync_count, int& null_cursor_cycle,
                                   const std::string& name);
    BrowserCode add_sync_cursor(const std::string& cursor, int sync_count, int null_cursor_cycle,
                                const std::string& name);
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
