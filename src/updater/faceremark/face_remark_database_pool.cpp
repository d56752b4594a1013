#include "updater/faceremark/face_remark_database_pool.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using boost::property_tree::ptree;

namespace {

const StoreSchemaEntry kSchema[] = {
    {"table", "version", STR_FILE_LIST_TASK_CREATE_VERSION_TABLE, "create version table"},
    {"table", "face_remark", STR_LUMI_VEX_FACE_REMARK_CREATE_TABLE, "create table"},
};

}  // namespace

FaceRemarkDatabasePool::FaceRemarkDatabasePool(const base::database::DatabaseKeyProvider& key_provider)
    : StoreDatabasePool<FaceRemarkDatabase>(key_provider, "FaceRemarkDatabasePool") {}

BrowserCode FaceRemarkDatabasePool::initialize(const char* path) {
    return initialize_store_pool(LVX_CALL_SITE, path, kSchema);
}

int FaceRemarkDatabasePool::close() { return close_pool(); }

BrowserCode FaceRemarkDatabasePool::batch_add_faceremark_items(const std::vector<ptree>& items) {
    return run_batch_on_store(LVX_CALL_SITE, items, &FaceRemarkDatabase::batch_add_faceremark_items);
}

BrowserCode FaceRemarkDatabasePool::batch_del_faceremark_items(const std::vector<long long>& tag_ids) {
    return run_batch_on_store(LVX_CALL_SITE, tag_ids, &FaceRemarkDatabase::batch_del_faceremark_items);
}

BrowserCode FaceRemarkDatabasePool::query_faceremark_items(unsigned first, unsigned unused, unsigned last, ptree& tree,
                                                           unsigned* total) {
    return run_query_on_store(LVX_CALL_SITE, first, unused, last, tree, total,
                              &FaceRemarkDatabase::query_faceremark_items);
}

BrowserCode FaceRemarkDatabasePool::batch_update_faceremark_items(const ptree& tree) {
    return run_batch_on_store(LVX_CALL_SITE, tree, &FaceRemarkDatabase::batch_update_faceremark_items);
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
