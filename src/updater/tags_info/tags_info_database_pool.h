#ifndef LUMIVEX_UPDATER_TAGS_INFO_TAGS_INFO_DATABASE_POOL_H
#define LUMIVEX_UPDATER_TAGS_INFO_TAGS_INFO_DATABASE_POOL_H

#include <vector>

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>

#include "lumivex/browser_code.h"
#include "updater/store_database_pool.h"
#include "updater/tags_info/tags_info_database.h"

namespace quendra {
namespace drovik {
namespace lumivex {

// The door to the picture tags of "lumivex.db". Operations run on the
// caller's thread: 0, 3 store failure, 7 bad argument.
class TagsInfoDatabasePool : public StoreDatabasePool<TagsInfoDatabase> {
public:
    explicit TagsInfoDatabasePool(const base::database::DatabaseKeyProvider& key_provider);

    // Creates "tags_info" when missing.
    BrowserCode initialize(const char* path);
    int close();

    BrowserCode batch_add_tags_info_items(const std::vector<boost::property_tree::ptree>& items);
    BrowserCode batch_del_tags_info_items(const std::vector<long long>& tag_ids);
    BrowserCode query_tags_info_items(unsigned first, unsigned unused, unsigned last, boost::property_tree::ptree& tree,
                                      unsigned* total);
    BrowserCode batch_update_tags_info_items(const boost::property_tree::ptree& tree);
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
