#include "updater/poi/pic_poi_database_pool.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using boost::property_tree::ptree;

namespace {

const StoreSchemaEntry kSchema[] = {
    {"table", "image_poi_info", STR_LUMI_VEX_CREATE_IMG_POI_TABLE, "create table"},
};

}  // namespace

PicPoiDatabasePool::PicPoiDatabasePool(const boost::function<const void*(int&)>& key_provider)
    : StoreDatabasePool<PicPoiDatabase>(key_provider, "PicPoiDatabasePool") {}

BrowserCode PicPoiDatabasePool::initialize(const char* path) {
    return initialize_pool(LVX_CALL_SITE, path, kSchema, sizeof(kSchema) / sizeof(kSchema[0]), &count_rows, true);
}

int PicPoiDatabasePool::close() { return close_pool(); }

BrowserCode PicPoiDatabasePool::batch_add_pic_poi_items(const std::vector<ptree>& items) {
    LVX_CHECK_RETURN(!items.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    return run_on_store(LVX_CALL_SITE, [&](PicPoiDatabase& db) { return db.batch_add_pic_poi_items(items); });
}

BrowserCode PicPoiDatabasePool::batch_del_pic_poi_items(const std::vector<ptree>& items) {
    LVX_CHECK_RETURN(!items.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    return run_on_store(LVX_CALL_SITE, [&](PicPoiDatabase& db) { return db.batch_del_pic_poi_items(items); });
}

BrowserCode PicPoiDatabasePool::query_pic_poi_items(unsigned first, unsigned unused, unsigned last, ptree& tree,
                                                    unsigned* total) {
    return run_on_store(LVX_CALL_SITE, [&](PicPoiDatabase& db) {
        return db.query_pic_poi_items(first, unused, last, tree, total);
    });
}

BrowserCode PicPoiDatabasePool::batch_update_pic_poi_items(const ptree& tree) {
    LVX_CHECK_RETURN(!tree.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    return run_on_store(LVX_CALL_SITE, [&](PicPoiDatabase& db) { return db.batch_update_pic_poi_items(tree); });
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
