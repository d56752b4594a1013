#ifndef LUMIVEX_UPDATER_POI_PIC_POI_DATABASE_H
#define LUMIVEX_UPDATER_POI_PIC_POI_DATABASE_H

#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "base/database/database_statement.h"
#include "updater/store_database.h"

namespace quendra {
namespace drovik {
namespace lumivex {

extern const char STR_LUMI_VEX_CREATE_IMG_POI_TABLE[];

// The places of interest near each picture, table "image_poi_info", several
// rows per picture with no key: re-adding a picture adds its places again,
// only a delete by fid removes them. Reached only through PicPoiDatabasePool.
class PicPoiDatabase : public StoreDatabase {
public:
    PicPoiDatabase();
    ~PicPoiDatabase() override;

    int batch_add_pic_poi_items(const std::vector<boost::property_tree::ptree>& records);
    // The places of one picture record ("fid" and the children of "poi_tree").
    int read_item(const boost::property_tree::ptree& record);
    int insert_poi_item(long long fid, const boost::property_tree::ptree& poi);
    int batch_add_poi(long long fid, const boost::property_tree::ptree& poi_tree);

    int batch_del_pic_poi_items(const std::vector<boost::property_tree::ptree>& records);
    int del_item(const boost::property_tree::ptree& record);

    int batch_update_pic_poi_items(const boost::property_tree::ptree& tree);

    int query_pic_poi_items(unsigned first, unsigned unused, unsigned last, boost::property_tree::ptree& tree,
                            unsigned* total);

private:
    int insert_record(const boost::property_tree::ptree& record) override;
    int delete_record(const boost::property_tree::ptree& record) override;

    base::database::SqliteStatement _insert;
    base::database::SqliteStatement _delete;
    base::database::SqliteStatement _count;
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
