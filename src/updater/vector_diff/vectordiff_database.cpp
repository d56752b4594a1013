#include "updater/vector_diff/vectordiff_database.h"

#include <algorithm>
#include <stdexcept>

#include "base/log.h"
#include "base/util.h"
#include "updater/store_record.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using boost::property_tree::ptree;

const char STR_LUMI_VEX_CREATE_IMG_VECTOR_TABLE[] =
    "BEGIN IMMEDIATE TRANSACTION; CREATE TABLE image_vector ( fid integer primary key not null, lsh text, "
    "ctime datetime DEFAULT 0, vector BLOB);COMMIT TRANSACTION; ";

#define LVX_LSH_INSERT_TRIGGER                                                                          \
    "CREATE TRIGGER tr_insert_for_lsh_code_table AFTER INSERT ON image_vector BEGIN "                   \
    "INSERT OR REPLACE INTO lsh_code_table(rowid, lsh, vector) VALUES (NEW.fid, NEW.lsh, NEW.vector); " \
    "END;"
// By rowid: duplicate photos share their hash text, and each keeps its row.
#define LVX_LSH_DELETE_TRIGGER                                                        \
    "CREATE TRIGGER tr_delete_for_lsh_code_table AFTER DELETE ON image_vector BEGIN " \
    "DELETE FROM lsh_code_table WHERE rowid = OLD.fid; "                              \
    "END;"

const char STR_LUMI_VEX_CREATE_LSH_CODE_TABLE[] =
    "BEGIN IMMEDIATE TRANSACTION; "
    "CREATE VIRTUAL TABLE lsh_code_table USING fts5(lsh,vector,tokenize=\"lshcode\");" LVX_LSH_INSERT_TRIGGER
        LVX_LSH_DELETE_TRIGGER "COMMIT TRANSACTION; ";

const char STR_LUMI_VEX_CREATE_LSH_INSERT_TRIGGER[] =
    "BEGIN IMMEDIATE TRANSACTION; " LVX_LSH_INSERT_TRIGGER "COMMIT TRANSACTION; ";

const char STR_LUMI_VEX_CREATE_LSH_DELETE_TRIGGER[] =
    "BEGIN IMMEDIATE TRANSACTION; " LVX_LSH_DELETE_TRIGGER "COMMIT TRANSACTION; ";

#undef LVX_LSH_INSERT_TRIGGER
#undef LVX_LSH_DELETE_TRIGGER

VectorDiffDatabase::VectorDiffDatabase()
    : StoreDatabase("VectorDiffDatabasePool::VectorDiffDatabase"),
      _insert(_connection),
      _delete(_connection),
      _count(_connection),
      _cursors(_connection) {
    add_statement(_insert,
                  "insert or replace into image_vector(fid, lsh, ctime, vector) values (:fid,:lsh,:ctime,:vector)");
    add_statement(_delete, "delete from image_vector where fid = :fid ");
    add_statement(_count, "select count(1) as cnt from image_vector");
    add_statement(_cursors.select_statement(), STR_SYNC_CURSOR_SELECT);
    add_statement(_cursors.insert_statement(), STR_SYNC_CURSOR_INSERT);
    set_count_statement(_count);
}

VectorDiffDatabase::~VectorDiffDatabase() {}

int VectorDiffDatabase::batch_add_vectordiff_items(const std::vector<ptree>& records) {
    return add_records(records, true);
}

int VectorDiffDatabase::batch_del_vectordiff_items(const std::vector<ptree>& records) {
    return delete_records(records);
}

int VectorDiffDatabase::batch_update_vectordiff_items(const ptree& tree) { return update_records(tree, true); }

namespace {

// Bytes that the JSON text escapes or that the stored text changes.
bool is_plain_byte(char c) {
    return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\' && c != '/' && c != ':' && c != '{' &&
           c != '}';
}

// A list of plain values, the way the vector diff sends a vector, written
// directly as what its JSON text becomes below: "[v1,v2,...]". False (and
// `out` left empty) for any other shape.
bool write_plain_list(const ptree& vector, std::string& out) {
    if (!vector.data().empty()) {
        return false;
    }
    // Room for numbers of about ten characters; one pass over the items.
    out.reserve(vector.size() * 11 + 2);
    out += '[';
    for (ptree::const_iterator item = vector.begin(); item != vector.end(); ++item) {
        const std::string& value = item->second.data();
        if (!item->first.empty() || !item->second.empty() ||
            std::find_if_not(value.begin(), value.end(), is_plain_byte) != value.end()) {
            out.clear();
            return false;
        }
        if (item != vector.begin()) {
            out += ',';
        }
        out += value;
    }
    out += ']';
    return true;
}

}  // namespace

std::string VectorDiffDatabase::vector_text(const ptree* vector) {
    if (vector == nullptr || (vector->empty() && vector->data().empty())) {
        return std::string();
    }
    std::string plain;
    if (write_plain_list(*vector, plain)) {
        return plain;
    }
    std::string text = base::util::convert_ptree_to_string(*vector);
    if (text.empty()) {
        throw std::runtime_error("vector cannot be written");
    }
    // Braces become brackets, quotes and colons go: one pass, where removing
    // each of the 512 quotes of a vector in place moved the rest of the text.
    std::string stored;
    stored.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '{': stored += '['; break;
            case '}': stored += ']'; break;
            case '"':
            case ':': break;
            default: stored += c;
        }
    }
    return stored;
}

int VectorDiffDatabase::insert_item(const ptree& record) {
    const char* what = "VectorDiffDatabasePool::VectorDiffDatabase::insert_item";
    return run_item(_insert, what, [&]() -> int {
        long long fid = store_record::get_int64(record, "fid");
        std::string lsh = store_record::get_text(record, "lsh");
        long long ctime = store_record::get_int64(record, "ctime");
        std::string vector = vector_text(store_record::find_child(record, "vector"));
        int ret = bind(_insert)
                      .int64(":fid", fid)
                      .text(":lsh", lsh)
                      .int64(":ctime", ctime)
                      .blob_or_null(":vector", vector)
                      .step();
        if (ret != 0) {
            log_item_failure(what, ret);
        }
        return ret;
    });
}

int VectorDiffDatabase::del_item(const ptree& record) {
    return delete_by_key(_delete, "VectorDiffDatabasePool::VectorDiffDatabase::del_item", ":fid", [&](long long& fid) {
        fid = store_record::get_int64(record, "fid");
        return 0;
    });
}

int VectorDiffDatabase::process_query_items(unsigned /*first*/, unsigned /*unused*/, unsigned /*last*/,
                                            ptree& /*tree*/) {
    return 0;
}

int VectorDiffDatabase::select_sync_cursor(std::string& cursor, int& sync_count, int& null_cursor_cycle,
                                           const std::string& name) {
    return _cursors.select(cursor, sync_count, null_cursor_cycle, name);
}

int VectorDiffDatabase::add_sync_cursor(const std::string& cursor, int sync_count, int null_cursor_cycle,
                                        const std::string& name) {
    return _cursors.write(cursor, sync_count, null_cursor_cycle, name);
}

int VectorDiffDatabase::insert_record(const ptree& record) { return insert_item(record); }

int VectorDiffDatabase::delete_record(const ptree& record) { return del_item(record); }

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
