#ifndef LUMIVEX_UPDATER_FILELIST_FILELIST_DATABASE_H
#define LUMIVEX_UPDATER_FILELIST_FILELIST_DATABASE_H

#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "base/database/database_statement.h"
#include "updater/store_database.h"
#include "updater/sync_cursor_table.h"

namespace quendra {
namespace drovik {
namespace lumivex {

// Table scripts of the picture list in "lumivex.db".
extern const char STR_LUMI_VEX_CREATE_IMG_FILE_LIST_TABLE[];
extern const char STR_FILE_LIST_TASK_CREATE_RELATION_TABLE[];
// The two indexes of "image_face_relation_tags", for a file made without them.
extern const char STR_FILE_LIST_TASK_CREATE_RELATION_INDEXES[];
extern const char kRelationTagIndex[];
extern const char kRelationFidIndex[];

// Write side of the picture list: table "image_filelist", the picture-to-tag
// relations in "image_face_relation_tags" and the sync cursors. Reached only
// through FilelistDatabasePool, whose borrower runs it on its own thread.
class FilelistDatabase : public StoreDatabase {
public:
    FilelistDatabase();
    ~FilelistDatabase() override;

    int batch_add_filelist_items(const std::vector<boost::property_tree::ptree>& records);
    // Every value is read before anything is written; the relation rows of
    // "tags_tree" go in before the picture row.
    int insert_item(const boost::property_tree::ptree& record);
    int insert_relation_item(long long fid, const boost::property_tree::ptree& relation);
    int batch_add_relation(long long fid, const boost::property_tree::ptree& tags_tree);

    int batch_del_filelist_items(const std::vector<boost::property_tree::ptree>& records);
    // Refuses a record without "fid" or with a fid below 1.
    int del_item(const boost::property_tree::ptree& record);

    int batch_update_filelist_items(const boost::property_tree::ptree& tree);

    int query_filelist_items(unsigned first, unsigned unused, unsigned last, boost::property_tree::ptree& tree,
                             unsigned* total);

    int select_sync_cursor(std::string& cursor, int& sync_count, int& null_cursor_cycle, const std::string& name);
    int add_sync_cursor(const std::string& cursor, int sync_count, int null_cursor_cycle, const std::string& name);

private:
    int insert_record(const boost::property_tree::ptree& record) override;
    int delete_record(const boost::property_tree::ptree& record) override;

    base::database::SqliteStatement _insert;
    base::database::SqliteStatement _delete;
    base::database::SqliteStatement _count;
    SyncCursorTable _cursors;
    base::database::SqliteStatement _relation_insert;
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
