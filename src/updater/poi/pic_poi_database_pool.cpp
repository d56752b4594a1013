/*
 * Forwards each operation on the places of interest to a PicPoiDatabase through the shared pool
 * helpers, which take the member function to run as a pointer. initialize has to come first, as it
 * sets the pool up with the path and schema.
 */
#include "updater/poi/pic_poi_database_pool.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using boost::property_tree::ptree;

namespace {

// The entry pairs the table name with the SQL that creates it. The name must match the one inside
// that SQL.
const StoreSchemaEntry kSchema[] = {
    {"table", "image_poi_info", STR_LUMI_VEX_CREATE_IMG_POI_TABLE, "create table"},
};

}  // namespace

PicPoiDatabasePool::PicPoiDatabasePool(const base::database::DatabaseKeyProvider& key_provider)
    : StoreDatabasePool<PicPoiDatabase>(key_provider, "PicPoiDatabasePool") {}

BrowserCode PicPoiDatabasePool::initialize(const char* path) {
    return initialize_store_pool(LVX_CALL_SITE, path, kSchema);
}

int PicPoiDatabasePool::close() { return close_pool(); }

BrowserCode PicPoiDatabasePool::batch_add_pic_poi_items(const std::vector<ptree>& items) {
    // The call site is passed along with the batch, and the store method opens its own
    // transaction.
    return run_batch_on_store(LVX_CALL_SITE, items, &PicPoiDatabase::batch_add_pic_poi_items);
}

BrowserCode PicPoiDatabasePool::batch_del_pic_poi_items(const std::vector<ptree>& items) {
    return run_batch_on_store(LVX_CALL_SITE, items, &PicPoiDatabase::batch_del_pic_poi_items);
}

BrowserCode PicPoiDatabasePool::query_pic_poi_items(unsigned first, unsigned unused, unsigned last, ptree& tree,
                                                    unsigned* total) {
    return run_query_on_store(LVX_CALL_SITE, first, unused, last, tree, total, &PicPoiDatabase::query_pic_poi_items);
}

BrowserCode PicPoiDatabasePool::batch_update_pic_poi_items(const ptree& tree) {
    // Takes one tree of mixed additions and deletions, where the other batch calls take a list of
    // records.
    return run_batch_on_store(LVX_CALL_SITE, tree, &PicPoiDatabase::batch_update_pic_poi_items);
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
