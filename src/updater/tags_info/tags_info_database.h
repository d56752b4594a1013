#ifndef LUMIVEX_UPDATER_TAGS_INFO_TAGS_INFO_DATABASE_H
#define LUMIVEX_UPDATER_TAGS_INFO_TAGS_INFO_DATABASE_H

#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "base/database/database_statement.h"
#include "updater/tag_keyed_database.h"

namespace quendra {
namespace drovik {
namespace lumivex {

extern const char STR_LUMI_VEX_CREATE_TAGS_INFO_TABLE[];

// The server's picture tags, table "tags_info", one row per tag id (a second
// insert of a tag replaces its row). Reached only through TagsInfoDatabasePool.
class TagsInfoDatabase : public TagKeyedDatabase {
public:
    TagsInfoDatabase();
    ~TagsInfoDatabase() override;

    int batch_add_tags_info_items(const std::vector<boost::property_tree::ptree>& records);
    // fake_tag and is_modify are left unbound: the table's default 0 holds.
    int insert_item(const boost::property_tree::ptree& record);

    int batch_del_tags_info_items(const std::vector<long long>& tag_ids);

    int batch_update_tags_info_items(const boost::property_tree::ptree& tree);

    int query_tags_info_items(unsigned first, unsigned unused, unsigned last, boost::property_tree::ptree& tree,
                              unsigned* total);

private:
    int insert_record(const boost::property_tree::ptree& record) override;

    base::database::SqliteStatement _insert;
    base::database::SqliteStatement _count;
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
