#include "updater/filelist/filelist_database_pool.h"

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
};

}  // namespace

FilelistDatabasePool::FilelistDatabasePool(const boost::function<const void*(int&)>& key_provider)
    : StoreDatabasePool<FilelistDatabase>(key_provider, "FilelistDatabasePool") {}

BrowserCode FilelistDatabasePool::initialize(const char* path) {
    return initialize_pool(LVX_CALL_SITE, path, kSchema, sizeof(kSchema) / sizeof(kSchema[0]), &count_rows, true);
}

int FilelistDatabasePool::close() { return close_pool(); }

BrowserCode FilelistDatabasePool::batch_add_filelist_items(const std::vector<ptree>& items) {
    LVX_CHECK_RETURN(!items.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    return run_on_store(LVX_CALL_SITE, [&](FilelistDatabase& db) { return db.batch_add_filelist_items(items); });
}

BrowserCode FilelistDatabasePool::batch_del_filelist_items(const std::vector<ptree>& items) {
    LVX_CHECK_RETURN(!items.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    return run_on_store(LVX_CALL_SITE, [&](FilelistDatabase& db) { return db.batch_del_filelist_items(items); });
}

BrowserCode FilelistDatabasePool::query_filelist_items(unsigned first, unsigned unused, unsigned last, ptree& tree,
                                                       unsigned* total) {
    return run_on_store(LVX_CALL_SITE, [&](FilelistDatabase& db) {
        return db.query_filelist_items(first, unused, last, tree, total);
    });
}

BrowserCode FilelistDatabasePool::batch_update_filelist_items(const ptree& tree) {
    LVX_CHECK_RETURN(!tree.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    return run_on_store(LVX_CALL_SITE, [&](FilelistDatabase& db) { return db.batch_update_filelist_items(tree); });
}

BrowserCode FilelistDatabasePool::select_sync_cursor(std::string& cursor, int& sync_count, int& null_cursor_cycle,
                                                     const std::string& name) {
    return run_on_store(LVX_CALL_SITE, [&](FilelistDatabase& db) {
        return db.select_sync_cursor(cursor, sync_count, null_cursor_cycle, name);
    });
}

BrowserCode FilelistDatabasePool::add_sync_cursor(const std::string& cursor, int sync_count, int null_cursor_cycle,
                                                  const std::string& name) {
    return run_on_store(LVX_CALL_SITE, [&](FilelistDatabase& db) {
        return db.add_sync_cursor(cursor, sync_count, null_cursor_cycle, name);
    });
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
