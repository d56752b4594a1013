#include "updater/tags_info/tags_info_database.h"

#include "base/log.h"
#include "updater/store_record.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using boost::property_tree::ptree;

const char STR_LUMI_VEX_CREATE_TAGS_INFO_TABLE[] =
    "BEGIN IMMEDIATE TRANSACTION; "
    "CREATE TABLE tags_info (tag_id INTEGER, type INTEGER, name TEXT, visible bool NOT NULL DEFAULT 0, "
    "fake_tag bool NOT NULL DEFAULT 0, is_modify bool NOT NULL DEFAULT 0, cover_fid INTEGER, "
    "reserved1 TEXT DEFAULT '', reserved2 TEXT DEFAULT '', reserved3 INTEGER DEFAULT 0);"
    "CREATE UNIQUE INDEX uniq_tags_info_$_tag_id ON tags_info(tag_id);"
    "COMMIT TRANSACTION; ";

TagsInfoDatabase::TagsInfoDatabase() : TagKeyedDatabase("TagsInfoDatabase"), _insert(_connection), _count(_connection) {
    add_statement(_insert,
                  "insert or replace into tags_info(tag_id, type, name,visible, fake_tag, is_modify,cover_fid )"
                  "values(:tag_id,:type,:name,:visible,:fake_tag,:is_modify,:cover_fid)");
    add_statement(_delete, "delete from tags_info where tag_id = :tag_id ");
    add_statement(_count, "select count(1) as cnt from tags_info");
    set_count_statement(_count);
}

TagsInfoDatabase::~TagsInfoDatabase() {}

int TagsInfoDatabase::batch_add_tags_info_items(const std::vector<ptree>& records) {
    return add_records(records, true);
}

int TagsInfoDatabase::insert_item(const ptree& record) {
    LVX_CHECK_RETURN(!record.empty(), 1);
    return run_item(_insert, "TagsInfoDatabase::insert_item", [&]() -> int {
        long long tag_id = store_record::get_int64(record, "tag_id");
        int type = store_record::get_int32(record, "type");
        std::string name = store_record::get_text(record, "name");
        bool visible = store_record::get_bool(record, "visible");
        long long cover_fid = store_record::get_int64(record, "cover_fid");
        return bind(_insert)
            .int64(":tag_id", tag_id)
            .int32(":type", type)
            .text(":name", name)
            .int32(":visible", visible ? 1 : 0)
            .int64(":cover_fid", cover_fid)
            .step();
    });
}

int TagsInfoDatabase::batch_del_tags_info_items(const std::vector<long long>& tag_ids) { return delete_tags(tag_ids); }

int TagsInfoDatabase::batch_update_tags_info_items(const ptree& tree) { return update_records(tree, true); }

int TagsInfoDatabase::query_tags_info_items(unsigned first, unsigned unused, unsigned last, ptree& tree,
                                            unsigned* total) {
    return query_items(first, unused, last, tree, total);
}

int TagsInfoDatabase::insert_record(const ptree& record) { return insert_item(record); }

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
