#ifndef LUMIVEX_UPDATER_POI_PIC_POI_DATABASE_POOL_H
#define LUMIVEX_UPDATER_POI_PIC_POI_DATABASE_POOL_H

#include <vector>

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>

#include "lumivex/browser_code.h"
#include "updater/poi/pic_poi_database.h"
#include "updater/store_database_pool.h"

namespace quendra {
namespace drovik {
namespace lumivex {

// The door to the places of interest of "lumivex.db". Operations run on the
// caller's thread: 0, 3 store failure, 7 bad argument.
class PicPoiDatabasePool : public StoreDatabasePool<PicPoiDatabase> {
public:
    explicit PicPoiDatabasePool(const base::database::DatabaseKeyProvider& key_provider);

    // Creates "image_poi_info" when missing.
    BrowserCode initialize(const char* path);
    int close();

    BrowserCode batch_add_pic_poi_items(const std::vector<boost::property_tree::ptree>& items);
    BrowserCode batch_del_pic_poi_items(const std::vector<boost::property_tree::ptree>& items);
    BrowserCode query_pic_poi_items(unsigned first, unsigned unused, unsigned last, boost::property_tree::ptree& tree,
                                    unsigned* total);
    BrowserCode batch_update_pic_poi_items(const boost::property_tree::ptree& tree);
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
