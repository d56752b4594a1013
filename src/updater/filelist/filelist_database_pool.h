#ifndef LUMIVEX_UPDATER_FILELIST_FILELIST_DATABASE_POOL_H
#define LUMIVEX_UPDATER_FILELIST_FILELIST_DATABASE_POOL_H

#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>

#include "lumivex/browser_code.h"
#include "updater/filelist/filelist_database.h"
#include "updater/store_database_pool.h"

namespace quendra {
namespace drovik {
namespace lumivex {

// The door to the picture list of "lumivex.db" and to the sync cursors of
// every data type but the vectors. Operations run on the caller's thread (the
// database queue in the system): 0, 3 store failure, 7 bad argument.
class FilelistDatabasePool : public StoreDatabasePool<FilelistDatabase> {
public:
    explicit FilelistDatabasePool(const base::database::DatabaseKeyProvider& key_provider);

    // Creates "version", "image_filelist", "sync_cursor" and
    // "image_face_relation_tags" when missing, and the relation indexes, also
    // on a file made without them.
    BrowserCode initialize(const char* path);
    int close();

    BrowserCode batch_add_filelist_items(const std::vector<boost::property_tree::ptree>& items);
    BrowserCode batch_del_filelist_items(const std::vector<boost::property_tree::ptree>& items);
    BrowserCode query_filelist_items(unsigned first, unsigned unused, unsigned last, boost::property_tree::ptree& tree,
                                     unsigned* total);
    BrowserCode batch_update_filelist_items(const boost::property_tree::ptree& tree);
    BrowserCode select_sync_cursor(std::string& cursor, int& sync_count, int& null_cursor_cycle,
                                   const std::string& name);
    BrowserCode add_sync_cursor(const std::string& cursor, int sync_count, int null_cursor_cycle,
                                const std::string& name);
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
