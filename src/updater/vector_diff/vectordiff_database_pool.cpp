#include "updater/vector_diff/vectordiff_database_pool.h"

#include "updater/sync_cursor_table.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using boost::property_tree::ptree;

namespace {

const StoreSchemaEntry kSchema[] = {
    {"table", "version", STR_FILE_LIST_TASK_CREATE_VERSION_TABLE, "create version table"},
    {"table", "image_vector", STR_LUMI_VEX_CREATE_IMG_VECTOR_TABLE, "create table"},
    {"table", "lsh_code_table", STR_LUMI_VEX_CREATE_LSH_CODE_TABLE, "create lsh_code_table"},
    {"trigger", "tr_insert_for_lsh_code_table", STR_LUMI_VEX_CREATE_LSH_INSERT_TRIGGER, "create lsh_code_table"},
    {"trigger", "tr_delete_for_lsh_code_table", STR_LUMI_VEX_CREATE_LSH_DELETE_TRIGGER, "create lsh_code_table"},
    {"table", "sync_cursor", STR_FILE_LIST_TASK_CREATE_SYNC_TABLE, "create table"},
};

}  // namespace

VectorDiffDatabasePool::VectorDiffDatabasePool(const base::database::DatabaseKeyProvider& key_provider)
    : StoreDatabasePool<VectorDiffDatabase>(key_provider, "VectorDiffDatabasePool") {}

BrowserCode VectorDiffDatabasePool::initialize(const char* path) {
    return initialize_store_pool(LVX_CALL_SITE, path, kSchema);
}

int VectorDiffDatabasePool::close() { return close_pool(); }

BrowserCode VectorDiffDatabasePool::batch_add_vectordiff_items(const std::vector<ptree>& items) {
    return run_batch_on_store(LVX_CALL_SITE, items, &VectorDiffDatabase::batch_add_vectordiff_items);
}

BrowserCode VectorDiffDatabasePool::batch_del_vectordiff_items(const std::vector<ptree>& items) {
    return run_batch_on_store(LVX_CALL_SITE, items, &VectorDiffDatabase::batch_del_vectordiff_items);
}

BrowserCode VectorDiffDatabasePool::batch_update_vectordiff_items(const ptree& tree) {
    return run_batch_on_store(LVX_CALL_SITE, tree, &VectorDiffDatabase::batch_update_vectordiff_items);
}

BrowserCode VectorDiffDatabasePool::select_sync_cursor(std::string& cursor, int& sync_count, int& null_cursor_cycle,
                                                       const std::string& name) {
    return select_cursor_on_store(LVX_CALL_SITE, cursor, sync_count, null_cursor_cycle, name);
}

BrowserCode VectorDiffDatabasePool::add_sync_cursor(const std::string& cursor, int sync_count, int null_cursor_cycle,
                                                    const std::string& name) {
    return add_cursor_on_store(LVX_CALL_SITE, cursor, sync_count, null_cursor_cycle, name);
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
