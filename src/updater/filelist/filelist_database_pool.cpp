#include "updater/filelist/filelist_database_pool.h"

#include "updater/sync_cursor_table.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using boost::property_tree::ptree;

namespace {

const StoreSchemaEntry kSchema[] = {
    {"table", "version", STR_FILE_LIST_TASK_CREATE_VERSION_TABLE, "create version table"},
    {"table", "image_filelist", STR_LUMI_VEX_CREATE_IMG_FILE_LIST_TABLE, "create table"},
    {"table", "sync_cursor", STR_FILE_LIST_TASK_CREATE_SYNC_TABLE, "create table"},
    {"table", "image_face_relation_tags", STR_FILE_LIST_TASK_CREATE_RELATION_TABLE, "create table"},
    // A file made before the relation indexes gains both with one script.
    {"index", kRelationTagIndex, STR_FILE_LIST_TASK_CREATE_RELATION_INDEXES, "create index"},
    {"index", kRelationFidIndex, STR_FILE_LIST_TASK_CREATE_RELATION_INDEXES, "create index"},
};

}  // namespace

FilelistDatabasePool::FilelistDatabasePool(const base::database::DatabaseKeyProvider& key_provider)
    : StoreDatabasePool<FilelistDatabase>(key_provider, "FilelistDatabasePool") {}

BrowserCode FilelistDatabasePool::initialize(const char* path) {
    return initialize_store_pool(LVX_CALL_SITE, path, kSchema);
}

int FilelistDatabasePool::close() { return close_pool(); }

BrowserCode FilelistDatabasePool::batch_add_filelist_items(const std::vector<ptree>& items) {
    return run_batch_on_store(LVX_CALL_SITE, items, &FilelistDatabase::batch_add_filelist_items);
}

BrowserCode FilelistDatabasePool::batch_del_filelist_items(const std::vector<ptree>& items) {
    return run_batch_on_store(LVX_CALL_SITE, items, &FilelistDatabase::batch_del_filelist_items);
}

BrowserCode FilelistDatabasePool::query_filelist_items(unsigned first, unsigned unused, unsigned last, ptree& tree,
                                                       unsigned* total) {
    return run_query_on_store(LVX_CALL_SITE, first, unused, last, tree, total, &FilelistDatabase::query_filelist_items);
}

BrowserCode FilelistDatabasePool::batch_update_filelist_items(const ptree& tree) {
    return run_batch_on_store(LVX_CALL_SITE, tree, &FilelistDatabase::batch_update_filelist_items);
}

BrowserCode FilelistDatabasePool::select_sync_cursor(std::string& cursor, int& sync_count, int& null_cursor_cycle,
                                                     const std::string& name) {
    return select_cursor_on_store(LVX_CALL_SITE, cursor, sync_count, null_cursor_cycle, name);
}

BrowserCode FilelistDatabasePool::add_sync_cursor(const std::string& cursor, int sync_count, int null_cursor_cycle,
                                                  const std::string& name) {
    return add_cursor_on_store(LVX_CALL_SITE, cursor, sync_count, null_cursor_cycle, name);
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
