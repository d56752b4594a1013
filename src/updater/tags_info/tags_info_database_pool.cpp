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

TagsInfoDatabasePool::TagsInfoDatabasePool(const boost::function<const void*(int&)>& key_provider)
    : StoreDatabasePool<TagsInfoDatabase>(key_provider, "TagsInfoDatabasePool") {}

BrowserCode TagsInfoDatabasePool::initialize(const char* path) {
    return initialize_pool(LVX_CALL_SITE, path, kSchema, sizeof(kSchema) / sizeof(kSchema[0]), &count_rows, true);
}

int TagsInfoDatabasePool::close() { return close_pool(); }

BrowserCode TagsInfoDatabasePool::batch_add_tags_info_items(const std::vector<ptree>& items) {
    LVX_CHECK_RETURN(!items.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    return run_on_store(LVX_CALL_SITE, [&](TagsInfoDatabase& db) { return db.batch_add_tags_info_items(items); });
}

BrowserCode TagsInfoDatabasePool::batch_del_tags_info_items(const std::vector<long long>& tag_ids) {
    LVX_CHECK_RETURN(!tag_ids.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    return run_on_store(LVX_CALL_SITE, [&](TagsInfoDatabase& db) { return db.batch_del_tags_info_items(tag_ids); });
}

BrowserCode TagsInfoDatabasePool::query_tags_info_items(unsigned first, unsigned unused, unsigned last, ptree& tree,
                                                        unsigned* total) {
    return run_on_store(LVX_CALL_SITE, [&](TagsInfoDatabase& db) {
        return db.query_tags_info_items(first, unused, last, tree, total);
    });
}

BrowserCode TagsInfoDatabasePool::batch_update_tags_info_items(const ptree& tree) {
    LVX_CHECK_RETURN(!tree.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    return run_on_store(LVX_CALL_SITE, [&](TagsInfoDatabase& db) { return db.batch_update_tags_info_items(tree); });
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
