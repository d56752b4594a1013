#include "updater/filelist/filelist_database.h"

#include <string>

#include "base/log.h"
#include "updater/store_record.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using boost::property_tree::ptree;

const char STR_LUMI_VEX_CREATE_IMG_FILE_LIST_TABLE[] =
    "BEGIN IMMEDIATE TRANSACTION; "
    "CREATE TABLE image_filelist (fid integer primary key autoincrement not null, file_category integer, "
    "deleted bool, year integer DEFAULT 0, month integer DEFAULT 0, day integer DEFAULT 0, "
    "action_type integer DEFAULT 0, duration integer DEFAULT 0, country text NOT NULL DEFAULT '', "
    "province text NOT NULL DEFAULT '', district text NOT NULL DEFAULT '', street text NOT NULL DEFAULT '', "
    "district_addr text NOT NULL DEFAULT '', full_addr text NOT NULL DEFAULT '', latitude text, longitude text, "
    "date_taken datetime DEFAULT 0, ctime datetime, ctime_yearmonthday integer DEFAULT 0, mtime datetime, "
    "resolution text, orientation text, server_path text, file_name text, file_md5 text, file_size integer, "
    "year_month integer DEFAULT 0, year_month_day integer DEFAULT 0, tags INTEGER DEFAULT 0, "
    "faceinfo TEXT DEFAULT NULL, city TEXT DEFAULT NULL, from_file_diff bool, show_in_album_service bool, "
    "local_ctime datetime DEFAULT 0, local_mtime datetime DEFAULT 0, image_ctime datetime, display_time datetime, "
    "similarity_group_id text DEFAULT NULL, is_collected bool NOT NULL DEFAULT 0, "
    "has_vector bool NOT NULL DEFAULT 0, reserved1 TEXT DEFAULT '', reserved2 TEXT DEFAULT '', "
    "reserved3 TEXT DEFAULT '', reserved4 INTEGER DEFAULT 0, reserved5 INTEGER DEFAULT 0);"
    "CREATE INDEX idximagefile_city ON image_filelist(city);"
    "CREATE INDEX idximagefile_country ON image_filelist(country);"
    "CREATE INDEX idximagefile_ctime_yearmonthday ON image_filelist(ctime_yearmonthday);"
    "CREATE INDEX idximagefile_display_time ON image_filelist(display_time);"
    "CREATE INDEX idximagefile_district_addr ON image_filelist(district_addr);"
    "CREATE INDEX idximagefile_file_category ON image_filelist(file_category);"
    "CREATE INDEX idximagefile_full_addr ON image_filelist(full_addr);"
    "CREATE INDEX idximagefile_has_vector ON image_filelist(has_vector);"
    "CREATE INDEX idximagefile_province ON image_filelist(province);"
    "CREATE INDEX idximagefile_name ON image_filelist(file_name);"
    "CREATE INDEX idximagefile_year ON image_filelist(year);"
    "CREATE INDEX idximagefile_year_month ON image_filelist(year_month);"
    "CREATE INDEX idximagefile_year_month_day ON image_filelist(year_month_day);"
    "CREATE INDEX idximagefiledate ON image_filelist(date_taken);"
    "COMMIT TRANSACTION; ";

// The searches reach the relation rows of a tag, and those of a picture,
// through these two indexes; they change nothing for other readers of the file.
#define LVX_RELATION_TAG_INDEX "idx_image_face_relation_tags_$_tag_id_fid"
#define LVX_RELATION_FID_INDEX "idx_image_face_relation_tags_$_fid"
#define LVX_CREATE_RELATION_INDEXES                                                                     \
    "CREATE INDEX IF NOT EXISTS " LVX_RELATION_TAG_INDEX " ON image_face_relation_tags(tag_id, fid);" \
    "CREATE INDEX IF NOT EXISTS " LVX_RELATION_FID_INDEX " ON image_face_relation_tags(fid);"

const char STR_FILE_LIST_TASK_CREATE_RELATION_TABLE[] =
    "BEGIN IMMEDIATE TRANSACTION; "
    "CREATE TABLE image_face_relation_tags (fid INTEGER, tag_id INTEGER, tag_type INTEGER);" LVX_CREATE_RELATION_INDEXES
    "COMMIT TRANSACTION; ";

const char STR_FILE_LIST_TASK_CREATE_RELATION_INDEXES[] =
    "BEGIN IMMEDIATE TRANSACTION; " LVX_CREATE_RELATION_INDEXES "COMMIT TRANSACTION; ";

const char kRelationTagIndex[] = LVX_RELATION_TAG_INDEX;
const char kRelationFidIndex[] = LVX_RELATION_FID_INDEX;

#undef LVX_CREATE_RELATION_INDEXES
#undef LVX_RELATION_FID_INDEX
#undef LVX_RELATION_TAG_INDEX

namespace {

enum ValueKind { kInt64, kInt32, kBool, kText };

struct Column {
    const char* name;  // the record key, the column and (with a colon) the parameter
    ValueKind kind;
};

// The written columns of image_filelist, in table order.
const Column kColumns[] = {
    {"fid", kInt64},
    {"file_category", kInt32},
    {"deleted", kBool},
    {"year", kInt32},
    {"month", kInt32},
    {"day", kInt32},
    {"action_type", kInt32},
    {"duration", kInt32},
    {"country", kText},
    {"province", kText},
    {"district", kText},
    {"street", kText},
    {"district_addr", kText},
    {"full_addr", kText},
    {"latitude", kText},
    {"longitude", kText},
    // 64-bit: later dates do not fit 32 bits.
    {"date_taken", kInt64},
    {"ctime", kInt64},
    {"ctime_yearmonthday", kInt32},
    {"mtime", kInt64},
    {"resolution", kText},
    {"orientation", kText},
    {"server_path", kText},
    {"file_name", kText},
    {"file_md5", kText},
    {"file_size", kInt64},
    {"year_month", kInt32},
    {"year_month_day", kInt32},
    {"tags", kInt32},
    {"faceinfo", kText},
    {"city", kText},
    {"from_file_diff", kBool},
    {"show_in_album_service", kBool},
    {"local_ctime", kInt64},
    {"local_mtime", kInt64},
    {"image_ctime", kInt64},
    {"display_time", kInt64},
    {"similarity_group_id", kText},
    {"is_collected", kBool},
    {"has_vector", kBool},
};
const size_t kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

struct Value {
    long long number;
    const std::string* text;
};

// The record's keys of a picture row: the columns in table order, then the
// relations.
const size_t kTagsTreeKey = kColumnCount;

// The keys, the insert statement and the parameter names below are made on
// the database queue and never destroyed: made after the message loop hooked
// process exit, they would be destroyed at exit before that hook joins the
// queue that reads them.
const store_record::RecordKeys& record_keys() {
    static const store_record::RecordKeys& keys = *new store_record::RecordKeys([] {
        std::vector<const char*> names;
        for (size_t i = 0; i < kColumnCount; ++i) {
            names.push_back(kColumns[i].name);
        }
        names.push_back("tags_tree");
        return store_record::RecordKeys(names);
    }());
    return keys;
}

std::string make_insert_sql() {
    std::string columns;
    std::string parameters;
    for (size_t i = 0; i < kColumnCount; ++i) {
        if (i != 0) {
            columns += ", ";
            parameters += ",";
        }
        columns += kColumns[i].name;
        parameters += std::string(":") + kColumns[i].name;
    }
    return "insert or replace into image_filelist(" + columns + ") values (" + parameters + ")";
}

const std::string& insert_sql() {
    static const std::string& sql = *new std::string(make_insert_sql());
    return sql;
}

// ":fid" ... ":has_vector", made once.
const std::vector<std::string>& parameter_names() {
    static const std::vector<std::string>& names = *new std::vector<std::string>([] {
        std::vector<std::string> out;
        for (size_t i = 0; i < kColumnCount; ++i) {
            out.push_back(std::string(":") + kColumns[i].name);
        }
        return out;
    }());
    return names;
}

}  // namespace

FilelistDatabase::FilelistDatabase()
    : StoreDatabase("FilelistDatabasePool::FilelistDatabase"),
      _insert(_connection),
      _delete(_connection),
      _count(_connection),
      _cursors(_connection),
      _relation_insert(_connection) {
    add_statement(_insert, insert_sql().c_str());
    add_statement(_delete, "delete from image_filelist where fid = :fid ");
    add_statement(_count, "select count(1) as cnt from image_filelist");
    add_statement(_cursors.insert_statement(), STR_SYNC_CURSOR_INSERT);
    add_statement(_cursors.select_statement(), STR_SYNC_CURSOR_SELECT);
    add_statement(
        _relation_insert,
        "insert or replace into image_face_relation_tags(fid, tag_id, tag_type) values (:fid,:tag_id,:tag_type)");
    set_count_statement(_count);
}

FilelistDatabase::~FilelistDatabase() {}

int FilelistDatabase::batch_add_filelist_items(const std::vector<ptree>& records) { return add_records(records, true); }

int FilelistDatabase::insert_item(const ptree& record) {
    LVX_CHECK_RETURN(!record.empty(), 1);
    return run_item(_insert, "FilelistDatabasePool::FilelistDatabase::insert_item", [&]() -> int {
        const ptree* children[kColumnCount + 1];
        record_keys().find(record, children);
        Value values[kColumnCount];
        for (size_t i = 0; i < kColumnCount; ++i) {
            const Column& column = kColumns[i];
            values[i].number = 0;
            values[i].text = nullptr;
            switch (column.kind) {
                case kInt64:
                    values[i].number = store_record::int64_value(children[i], column.name);
                    break;
                case kInt32:
                    values[i].number = store_record::int32_value(children[i], column.name);
                    break;
                case kBool:
                    values[i].number = store_record::bool_value(children[i], column.name) ? 1 : 0;
                    break;
                case kText:
                    values[i].text = &store_record::text_value(children[i]);
                    break;
            }
        }
        const ptree* tags_tree = children[kTagsTreeKey];
        if (tags_tree != nullptr) {
            // A bad relation ends the relations but keeps the picture row.
            batch_add_relation(values[0].number, *tags_tree);
            if (sqlite_failure() != 0) {
                return sqlite_failure();
            }
        }
        const std::vector<std::string>& parameters = parameter_names();
        Binder binder = bind(_insert);
        for (size_t i = 0; i < kColumnCount; ++i) {
            const char* parameter = parameters[i].c_str();
            switch (kColumns[i].kind) {
                case kInt64:
                    binder.int64(parameter, values[i].number);
                    break;
                case kInt32:
                case kBool:
                    binder.int32(parameter, static_cast<int>(values[i].number));
                    break;
                case kText:
                    binder.text(parameter, *values[i].text);
                    break;
            }
        }
        return binder.step();
    });
}

int FilelistDatabase::insert_relation_item(long long fid, const ptree& relation) {
    LVX_CHECK_RETURN(!relation.empty(), 1);
    return run_item(_relation_insert, "FilelistDatabasePool::FilelistDatabase::insert_relation_item", [&]() -> int {
        // Tag ids are 64-bit, as in the tag and face-remark tables they join.
        long long tag_id = store_record::get_int64(relation, "tag_id");
        int tag_type = store_record::get_int32(relation, "tag_type");
        return bind(_relation_insert).int64(":fid", fid).int64(":tag_id", tag_id).int32(":tag_type", tag_type).step();
    });
}

int FilelistDatabase::batch_add_relation(long long fid, const ptree& tags_tree) {
    for (ptree::const_iterator it = tags_tree.begin(); it != tags_tree.end(); ++it) {
        if (insert_relation_item(fid, it->second) != 0) {
            return 1;
        }
    }
    return 0;
}

int FilelistDatabase::batch_del_filelist_items(const std::vector<ptree>& records) { return delete_records(records); }

int FilelistDatabase::del_item(const ptree& record) {
    return delete_by_key(_delete, "FilelistDatabasePool::FilelistDatabase::del_item", ":fid", [&](long long& fid) {
        fid = store_record::get_int64(record, "fid");
        if (fid < 1) {
            LVX_ASSERT_FAIL();
            return 1;
        }
        return 0;
    });
}

int FilelistDatabase::batch_update_filelist_items(const ptree& tree) { return update_records(tree, true); }

int FilelistDatabase::query_filelist_items(unsigned first, unsigned unused, unsigned last, ptree& tree,
                                           unsigned* total) {
    return query_items(first, unused, last, tree, total);
}

int FilelistDatabase::select_sync_cursor(std::string& cursor, int& sync_count, int& null_cursor_cycle,
                                         const std::string& name) {
    return _cursors.select(cursor, sync_count, null_cursor_cycle, name);
}

int FilelistDatabase::add_sync_cursor(const std::string& cursor, int sync_count, int null_cursor_cycle,
                                      const std::string& name) {
    return _cursors.write(cursor, sync_count, null_cursor_cycle, name);
}

int FilelistDatabase::insert_record(const ptree& record) { return insert_item(record); }

int FilelistDatabase::delete_record(const ptree& record) { return del_item(record); }

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
