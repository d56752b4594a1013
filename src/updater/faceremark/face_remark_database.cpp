#include "updater/faceremark/face_remark_database.h"

#include "base/log.h"
#include "updater/store_record.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using boost::property_tree::ptree;

const char STR_LUMI_VEX_FACE_REMARK_CREATE_TABLE[] =
    "BEGIN IMMEDIATE TRANSACTION; "
    "CREATE TABLE face_remark (tag_id INTEGER, user_uk TEXT, remark_name TEXT, phone_num TEXT, relation_ship TEXT, "
    "avatar_fid INTEGER, face_count INTEGER, reserved1 TEXT DEFAULT '', reserved2 TEXT DEFAULT '', "
    "reserved3 INTEGER DEFAULT 0);"
    "CREATE UNIQUE INDEX uniq_face_remark_$_tag_id ON face_remark(tag_id);"
    "COMMIT TRANSACTION; ";

FaceRemarkDatabase::FaceRemarkDatabase()
    : TagKeyedDatabase("FaceRemarkDatabase"), _insert(_connection), _count(_connection) {
    add_statement(_insert,
                  "insert or replace into face_remark(tag_id, user_uk, remark_name,phone_num, "
                  "relation_ship,avatar_fid, face_count )"
                  "values(:tag_id,:user_uk,:remark_name,:phone_num,:relation_ship,:avatar_fid,:face_count)");
    add_statement(_delete, "delete from face_remark where tag_id = :tag_id ");
    add_statement(_count, "select count(1) as cnt from face_remark");
    set_count_statement(_count);
}

FaceRemarkDatabase::~FaceRemarkDatabase() {}

int FaceRemarkDatabase::batch_add_faceremark_items(const std::vector<ptree>& records) {
    return add_records(records, true);
}

int FaceRemarkDatabase::insert_item(const ptree& record) {
    LVX_CHECK_RETURN(!record.empty(), 1);
    return run_item(_insert, "FaceRemarkDatabase::insert_item", [&]() -> int {
        long long tag_id = store_record::get_int64(record, "tag_id");
        std::string user_uk = store_record::get_text(record, "user_uk");
        std::string remark_name = store_record::find_child(record, "remark_name") != nullptr
                                      ? store_record::get_text(record, "remark_name")
                                      : store_record::get_text(record, "name");
        std::string phone_num = store_record::get_text(record, "phone_num");
        std::string relation_ship = store_record::get_text(record, "relation_ship");
        long long avatar_fid = store_record::get_int64(record, "avatar_fid");
        int face_count = store_record::get_int32(record, "face_count");
        return bind(_insert)
            .int64(":tag_id", tag_id)
            .text(":user_uk", user_uk)
            .text(":remark_name", remark_name)
            .text(":phone_num", phone_num)
            .text(":relation_ship", relation_ship)
            .int64(":avatar_fid", avatar_fid)
            .int32(":face_count", face_count)
            .step();
    });
}

int FaceRemarkDatabase::batch_del_faceremark_items(const std::vector<long long>& tag_ids) {
    return delete_tags(tag_ids);
}

int FaceRemarkDatabase::batch_update_faceremark_items(const ptree& tree) { return update_records(tree, true); }

int FaceRemarkDatabase::query_faceremark_items(unsigned first, unsigned unused, unsigned last, ptree& tree,
                                               unsigned* total) {
    return query_items(first, unused, last, tree, total);
}

int FaceRemarkDatabase::insert_record(const ptree& record) { return insert_item(record); }

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
