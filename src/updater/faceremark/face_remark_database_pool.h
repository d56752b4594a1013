#ifndef LUMIVEX_UPDATER_FACEREMARK_FACE_REMARK_DATABASE_POOL_H
#define LUMIVEX_UPDATER_FACEREMARK_FACE_REMARK_DATABASE_POOL_H

#include <vector>

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>

#include "lumivex/browser_code.h"
#include "updater/faceremark/face_remark_database.h"
#include "updater/store_database_pool.h"

namespace quendra {
namespace drovik {
namespace lumivex {

// The door to the face remarks of "lumivex.db"; its initialize is the first
// to run on the file. Operations run on the caller's thread: 0, 3 store
// failure, 7 bad argument.
class FaceRemarkDatabasePool : public StoreDatabasePool<FaceRemarkDatabase> {
public:
    explicit FaceRemarkDatabasePool(const base::database::DatabaseKeyProvider& key_provider);

    // Creates "version" and "face_remark" when missing.
    BrowserCode initialize(const char* path);
    int close();

    BrowserCode batch_add_faceremark_items(const std::vector<boost::property_tree::ptree>& items);
    BrowserCode batch_del_faceremark_items(const std::vector<long long>& tag_ids);
    BrowserCode query_faceremark_items(unsigned first, unsigned unused, unsigned last,
                                       boost::property_tree::ptree& tree, unsigned* total);
    BrowserCode batch_update_faceremark_items(const boost::property_tree::ptree& tree);
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
