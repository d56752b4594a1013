#include "updater/faceremark/face_remark_database_pool.h"

#include "updater/filelist/filelist_database.h"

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

FaceRemarkDatabasePool::FaceRemarkDatabasePool(const boost::function<const void*(int&)>& key_provider)
    : StoreDatabasePool<FaceRemarkDatabase>(key_provider, "FaceRemarkDatabasePool") {}

BrowserCode FaceRemarkDatabasePool::initialize(const char* path) {
    return initialize_pool(LVX_CALL_SITE, path, kSchema, sizeof(kSchema) / sizeof(kSchema[0]), &count_rows, true);
}

int FaceRemarkDatabasePool::close() { return close_pool(); }

BrowserCode FaceRemarkDatabasePool::batch_add_faceremark_items(const std::vector<ptree>& items) {
    LVX_CHECK_RETURN(!items.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    return run_on_store(LVX_CALL_SITE, [&](FaceRemarkDatabase& db) { return db.batch_add_faceremark_items(items); });
}

BrowserCode FaceRemarkDatabasePool::batch_del_faceremark_items(const std::vector<long long>& tag_ids) {
    LVX_CHECK_RETURN(!tag_ids.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    return run_on_store(LVX_CALL_SITE,
                        [&](FaceRemarkDatabase& db) { return db.batch_del_faceremark_items(tag_ids); });
}

BrowserCode FaceRemarkDatabasePool::query_faceremark_items(unsigned first, unsigned unused, unsigned last,
                                                           ptree& tree, unsigned* total) {
    return run_on_store(LVX_CALL_SITE, [&](FaceRemarkDatabase& db) {
        return db.query_faceremark_items(first, unused, last, tree, total);
    });
}

BrowserCode FaceRemarkDatabasePool::batch_update_faceremark_items(const ptree& tree) {
    LVX_CHECK_RETURN(!tree.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    return run_on_store(LVX_CALL_SITE,
                        [&](FaceRemarkDatabase& db) { return db.batch_update_faceremark_items(tree); });
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
