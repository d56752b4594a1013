/*
 * Stores the places near a picture in the table image_poi_info, one row per place under the
 * picture's fid. The public batch calls go to the shared loops of StoreDatabase, which come back
 * through insert_record and delete_record for each single record. The constructor only registers
 * the SQL; the statements are prepared when the base class opens the database.
 */
#include "updater/poi/pic_poi_database.h"

#include <exception>

#include "base/log.h"
#include "updater/store_record.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using boost::property_tree::ptree;

// Table and index are created in one transaction, so a file never holds one without the other.
// IMMEDIATE takes the write lock at the start instead of at the first write.
const char STR_LUMI_VEX_CREATE_IMG_POI_TABLE[] =
    "BEGIN IMMEDIATE TRANSACTION; "
    "CREATE TABLE image_poi_info (fid INTEGER, poi_name TEXT, poi_tag TEXT, poi_addr TEXT, poi_direction TEXT, "
    "poi_distance TEXT, reserved1 TEXT DEFAULT '', reserved2 TEXT DEFAULT '', reserved3 INTEGER DEFAULT 0);"
    "CREATE INDEX idx_image_poi_info_$_poi_name ON image_poi_info(poi_name);"
    "COMMIT TRANSACTION; ";

PicPoiDatabase::PicPoiDatabase()
    : StoreDatabase("PicPoiDatabase"), _insert(_connection), _delete(_connection), _count(_connection) {
    add_statement(_insert,
                  "insert or replace into image_poi_info(fid, poi_name, poi_tag,poi_addr, poi_direction,poi_distance)"
                  "values(:fid,:poi_name,:poi_tag,:poi_addr,:poi_direction,:poi_distance)");
    add_statement(_delete, "delete from image_poi_info where fid = :fid ");
    add_statement(_count, "select count(1) as cnt from image_poi_info");
    // The base class reads the result by the column name "cnt", so the alias in this query must
    // stay.
    set_count_statement(_count);
}

PicPoiDatabase::~PicPoiDatabase() {}

int PicPoiDatabase::batch_add_pic_poi_items(const std::vector<ptree>& records) { return add_records(records, true); }

// Returns 1 for an empty record or when reading throws. A record without "poi_tree" is no error:
// it gives 0 and writes no row.
int PicPoiDatabase::read_item(const ptree& record) {
    LVX_CHECK_RETURN(!record.empty(), 1);
    try {
        long long fid = store_record::get_int64(record, "fid");
        const ptree* poi_tree = store_record::find_child(record, "poi_tree");
        return poi_tree != nullptr ? batch_add_poi(fid, *poi_tree) : 0;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "PicPoiDatabase::read_item fail[%s]", e.what());
        return 1;
    }
}

// The keys of the children are ignored, only their contents count. The first place that fails ends
// the loop, so later places of the picture are not tried.
int PicPoiDatabase::batch_add_poi(long long fid, const ptree& poi_tree) {
    for (ptree::const_iterator it = poi_tree.begin(); it != poi_tree.end(); ++it) {
        if (insert_poi_item(fid, it->second) != 0) {
            return 1;
        }
    }
    return 0;
}

// Parameters are bound in a chain that skips the rest after the first failure, and step then
// returns that failure instead of writing.
int PicPoiDatabase::insert_poi_item(long long fid, const ptree& poi) {
    return run_item(_insert, "PicPoiDatabase::insert_poi_item", [&]() -> int {
        return bind(_insert)
            .int64(":fid", fid)
            .text(":poi_name", store_record::get_text(poi, "poi_name"))
            .text(":poi_tag", store_record::get_text(poi, "poi_tag"))
            .text(":poi_addr", store_record::get_text(poi, "poi_addr"))
            .text(":poi_direction", store_record::get_text(poi, "poi_direction"))
            .text(":poi_distance", store_record::get_text(poi, "poi_distance"))
            .step();
    });
}

int PicPoiDatabase::batch_del_pic_poi_items(const std::vector<ptree>& records) { return delete_records(records); }

// One delete removes all places of the picture, since they share its fid.
int PicPoiDatabase::del_item(const ptree& record) {
    return delete_by_key(_delete, "PicPoiDatabase::del_item", ":fid", [&](long long& fid) {
        fid = store_record::get_int64(record, "fid");
        return 0;
    });
}

int PicPoiDatabase::batch_update_pic_poi_items(const ptree& tree) { return update_records(tree, true); }

int PicPoiDatabase::query_pic_poi_items(unsigned first, unsigned unused, unsigned last, ptree& tree, unsigned* total) {
    return query_items(first, unused, last, tree, total);
}

int PicPoiDatabase::insert_record(const ptree& record) { return read_item(record); }

int PicPoiDatabase::delete_record(const ptree& record) { return del_item(record); }

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
