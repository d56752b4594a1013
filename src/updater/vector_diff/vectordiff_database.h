#ifndef LUMIVEX_UPDATER_VECTOR_DIFF_VECTORDIFF_DATABASE_H
#define LUMIVEX_UPDATER_VECTOR_DIFF_VECTORDIFF_DATABASE_H

#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "base/database/database_statement.h"
#include "updater/store_database.h"
#include "updater/sync_cursor_table.h"

namespace quendra {
namespace drovik {
namespace lumivex {

// Table scripts of "picvector.db" (besides "version" and "sync_cursor").
extern const char STR_LUMI_VEX_CREATE_IMG_VECTOR_TABLE[];
// The full-text table with both triggers, in one transaction.
extern const char STR_LUMI_VEX_CREATE_LSH_CODE_TABLE[];
// Each trigger alone, for a file that has the table but lost a trigger.
extern const char STR_LUMI_VEX_CREATE_LSH_INSERT_TRIGGER[];
extern const char STR_LUMI_VEX_CREATE_LSH_DELETE_TRIGGER[];

// The feature vectors and LSH codes of the pictures, table "image_vector" of
// "picvector.db", mirrored by triggers into the full-text table
// "lsh_code_table" (rowid = fid) that the similarity search reads; and the
// vector sync cursor. Reached only through VectorDiffDatabasePool.
class VectorDiffDatabase : public StoreDatabase {
public:
    VectorDiffDatabase();
    ~VectorDiffDatabase() override;

    int batch_add_vectordiff_items(const std::vector<boost::property_tree::ptree>& records);
    int batch_del_vectordiff_items(const std::vector<boost::property_tree::ptree>& records);
    int batch_update_vectordiff_items(const boost::property_tree::ptree& tree);

    // "vector" is stored as a BLOB of its numbers as text ("[0.1,-2,3]"), or
    // NULL when the record carries no vector.
    int insert_item(const boost::property_tree::ptree& record);
    int del_item(const boost::property_tree::ptree& record);

    // The vector store has no query: always 0.
    int process_query_items(unsigned first, unsigned unused, unsigned last, boost::property_tree::ptree& tree) override;

    int select_sync_cursor(std::string& cursor, int& sync_count, int& null_cursor_cycle, const std::string& name);
    int add_sync_cursor(const std::string& cursor, int sync_count, int null_cursor_cycle, const std::string& name);

    // The text a "vector" subtree is stored as; empty for no vector. Throws
    // std::runtime_error when the subtree cannot be written.
    static std::string vector_text(const boost::property_tree::ptree* vector);

private:
    int insert_record(const boost::property_tree::ptree& record) override;
    int delete_record(const boost::property_tree::ptree& record) override;

    base::database::SqliteStatement _insert;
    base::database::SqliteStatement _delete;
    base::database::SqliteStatement _count;
    SyncCursorTable _cursors;
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
