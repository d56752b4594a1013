#include "updater/tags_info/tags_info_database_pool.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using boost::property_tree::ptree;

namespace {

const StoreSchemaEntry kSchema[] = {
    {"table", "tags_info", STR_LUMI_VEX_CREATE_TAGS_INFO_TABLE, "create table"},
};

}  // namespace

TagsInfoDatabasePool::TagsInfoDatabasePool(const base::database::DatabaseKeyProvider& key_provider)
    : StoreDatabasePool<TagsInfoDatabase>(key_provider, "TagsInfoDatabasePool") {}

BrowserCode TagsInfoDatabasePool::initialize(const char* path) {
    return initialize_store_pool(LVX_CALL_SITE, path, kSchema);
}

int TagsInfoDatabasePool::close() { return close_pool(); }

BrowserCode TagsInfoDatabasePool::batch_add_tags_info_items(const std::vector<ptree>& items) {
    return run_batch_on_store(LVX_CALL_SITE, items, &TagsInfoDatabase::batch_add_tags_info_items);
}

BrowserCode TagsInfoDatabasePool::batch_del_tags_info_items(const std::vector<long long>& tag_ids) {
    return run_batch_on_store(LVX_CALL_SITE, tag_ids, &TagsInfoDatabase::batch_del_tags_info_items);
}

BrowserCode TagsInfoDatabasePool::query_tags_info_items(unsigned first, unsigned unused, unsigned last, ptree& tree,
                                                        unsigned* total) {
    return run_query_on_store(LVX_CALL_SITE, first, unused, last, tree, total,
                              &TagsInfoDatabase::query_tags_info_items);
}

BrowserCode TagsInfoDatabasePool::batch_update_tags_info_items(const ptree& tree) {
    return run_batch_on_store(LVX_CALL_SITE, tree, &TagsInfoDatabase::batch_update_tags_info_items);
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
