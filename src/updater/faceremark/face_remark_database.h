#ifndef LUMIVEX_UPDATER_FACEREMARK_FACE_REMARK_DATABASE_H
#define LUMIVEX_UPDATER_FACEREMARK_FACE_REMARK_DATABASE_H

#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "base/database/database_statement.h"
#include "updater/tag_keyed_database.h"

namespace quendra {
namespace drovik {
namespace lumivex {

extern const char STR_LUMI_VEX_FACE_REMARK_CREATE_TABLE[];

// The user's remarks on recognised faces, table "face_remark", one row per
// face tag (a second insert of a tag replaces its row). Reached only through
// FaceRemarkDatabasePool.
class FaceRemarkDatabase : public TagKeyedDatabase {
public:
    FaceRemarkDatabase();
    ~FaceRemarkDatabase() override;

    int batch_add_faceremark_items(const std::vector<boost::property_tree::ptree>& records);
    // The person's name comes from "remark_name", or from "name" (as the
    // person list delivers it) when that is absent.
    int insert_item(const boost::property_tree::ptree& record);

    int batch_del_faceremark_items(const std::vector<long long>& tag_ids);

    int batch_update_faceremark_items(const boost::property_tree::ptree& tree);

    int query_faceremark_items(unsigned first, unsigned unused, unsigned last, boost::property_tree::ptree& tree,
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
