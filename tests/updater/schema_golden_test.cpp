/*
 * Compares the schema of the two database files, once the pools have created and closed them, with
 * a written-down copy of the file format. Each test opens its file read-only, checks columns and
 * indexes table by table against the two maps, then checks the full list of sqlite_master entries
 * and the stored CREATE text of some of them. The maps give readable differences per table; the
 * full list also catches an entry that nobody expected. A deliberate schema change therefore has
 * to be made in several places here: in the maps, in the entry list and, for some tables, in the
 * CREATE text.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/raw_database.h"
#include "support/store_fixture.h"

namespace quendra::drovik::lumivex::test {

namespace {

// One string per row with its columns joined by "|", so that two results compare with a plain ==,
// order included. This is why the queries below all have an ORDER BY.
typedef std::vector<std::string> Rows;

// The files are read by other versions of the client: every table, column
// (declared type, NOT NULL, default, key), index and schema entry as the
// file format has them. Columns are "name|type|notnull|default|pk" with "-"
// for no default; SQLite reads declared types without regard to case.
const std::map<std::string, Rows> kColumns = {
    {"version", {"table_name|TEXT|1|-|1", "version|INTEGER|0|-|0"}},
    {"face_remark",
     {"tag_id|INTEGER|0|-|0", "user_uk|TEXT|0|-|0", "remark_name|TEXT|0|-|0", "phone_num|TEXT|0|-|0",
      "relation_ship|TEXT|0|-|0", "avatar_fid|INTEGER|0|-|0", "face_count|INTEGER|0|-|0", "reserved1|TEXT|0|''|0",
      "reserved2|TEXT|0|''|0", "reserved3|INTEGER|0|0|0"}},
    {"image_filelist",
     {"fid|INTEGER|1|-|1",
      "file_category|INTEGER|0|-|0",
      "deleted|BOOL|0|-|0",
      "year|INTEGER|0|0|0",
      "month|INTEGER|0|0|0",
      "day|INTEGER|0|0|0",
      "action_type|INTEGER|0|0|0",
      "duration|INTEGER|0|0|0",
      "country|TEXT|1|''|0",
      "province|TEXT|1|''|0",
      "district|TEXT|1|''|0",
      "street|TEXT|1|''|0",
      "district_addr|TEXT|1|''|0",
      "full_addr|TEXT|1|''|0",
      "latitude|TEXT|0|-|0",
      "longitude|TEXT|0|-|0",
      "date_taken|DATETIME|0|0|0",
      "ctime|DATETIME|0|-|0",
      "ctime_yearmonthday|INTEGER|0|0|0",
      "mtime|DATETIME|0|-|0",
      "resolution|TEXT|0|-|0",
      "orientation|TEXT|0|-|0",
      "server_path|TEXT|0|-|0",
      "file_name|TEXT|0|-|0",
      "file_md5|TEXT|0|-|0",
      "file_size|INTEGER|0|-|0",
      "year_month|INTEGER|0|0|0",
      "year_month_day|INTEGER|0|0|0",
      "tags|INTEGER|0|0|0",
      "faceinfo|TEXT|0|NULL|0",
      "city|TEXT|0|NULL|0",
      "from_file_diff|BOOL|0|-|0",
      "show_in_album_service|BOOL|0|-|0",
      "local_ctime|DATETIME|0|0|0",
      "local_mtime|DATETIME|0|0|0",
      "image_ctime|DATETIME|0|-|0",
      "display_time|DATETIME|0|-|0",
      "similarity_group_id|TEXT|0|NULL|0",
      "is_collected|BOOL|1|0|0",
      "has_vector|BOOL|1|0|0",
      "reserved1|TEXT|0|''|0",
      "reserved2|TEXT|0|''|0",
      "reserved3|TEXT|0|''|0",
      "reserved4|INTEGER|0|0|0",
      "reserved5|INTEGER|0|0|0"}},
    {"sync_cursor",
     {"name|TEXT|1|-|1", "cursor|TEXT|0|-|0", "sync_count|INTEGER|0|-|0", "null_cursor_cycle|INTEGER|0|-|0"}},
    {"image_face_relation_tags", {"fid|INTEGER|0|-|0", "tag_id|INTEGER|0|-|0", "tag_type|INTEGER|0|-|0"}},
    {"image_poi_info",
     {"fid|INTEGER|0|-|0", "poi_name|TEXT|0|-|0", "poi_tag|TEXT|0|-|0", "poi_addr|TEXT|0|-|0",
      "poi_direction|TEXT|0|-|0", "poi_distance|TEXT|0|-|0", "reserved1|TEXT|0|''|0", "reserved2|TEXT|0|''|0",
      "reserved3|INTEGER|0|0|0"}},
    {"tags_info",
     {"tag_id|INTEGER|0|-|0", "type|INTEGER|0|-|0", "name|TEXT|0|-|0", "visible|BOOL|1|0|0", "fake_tag|BOOL|1|0|0",
      "is_modify|BOOL|1|0|0", "cover_fid|INTEGER|0|-|0", "reserved1|TEXT|0|''|0", "reserved2|TEXT|0|''|0",
      "reserved3|INTEGER|0|0|0"}},
    {"image_vector", {"fid|INTEGER|1|-|1", "lsh|TEXT|0|-|0", "ctime|DATETIME|0|0|0", "vector|BLOB|0|-|0"}},
};

// Indexes of each table: "name|unique|origin|partial:columns".
const std::map<std::string, Rows> kIndexes = {
    {"version", {"sqlite_autoindex_version_1|1|pk|0:table_name"}},
    {"face_remark", {"uniq_face_remark_$_tag_id|1|c|0:tag_id"}},
    {"image_filelist",
     {"idximagefile_city|0|c|0:city", "idximagefile_country|0|c|0:country",
      "idximagefile_ctime_yearmonthday|0|c|0:ctime_yearmonthday", "idximagefile_display_time|0|c|0:display_time",
      "idximagefile_district_addr|0|c|0:district_addr", "idximagefile_file_category|0|c|0:file_category",
      "idximagefile_full_addr|0|c|0:full_addr", "idximagefile_has_vector|0|c|0:has_vector",
      "idximagefile_name|0|c|0:file_name", "idximagefile_province|0|c|0:province", "idximagefile_year|0|c|0:year",
      "idximagefile_year_month|0|c|0:year_month", "idximagefile_year_month_day|0|c|0:year_month_day",
      "idximagefiledate|0|c|0:date_taken"}},
    {"sync_cursor", {"sqlite_autoindex_sync_cursor_1|1|pk|0:name"}},
    {"image_face_relation_tags",
     {"idx_image_face_relation_tags_$_fid|0|c|0:fid", "idx_image_face_relation_tags_$_tag_id_fid|0|c|0:tag_id,fid"}},
    {"image_poi_info", {"idx_image_poi_info_$_poi_name|0|c|0:poi_name"}},
    {"tags_info", {"uniq_tags_info_$_tag_id|1|c|0:tag_id"}},
    {"image_vector", {}},
};

// dflt_value is the SQL text of the default, so three cases stay apart: no default gives "-",
// DEFAULT NULL gives "NULL" and an empty text gives two quotes. upper() lets "integer" in
// image_vector match INTEGER. table_xinfo also lists hidden and generated columns, which
// table_info leaves out. The name notnull is quoted because it is an SQL keyword too. The table
// name is pasted into the query, so pass only plain names such as those in kColumns.
Rows columns_of(const RawDatabase& db, const std::string& table) {
    return db.rows("SELECT name, upper(type), \"notnull\", ifnull(dflt_value, '-'), pk FROM pragma_table_xinfo('" +
                   table + "') ORDER BY cid");
}

// Builds one line per index from two queries: the index list gives the name and flags, then a
// query per index gives its columns. The origin is "c" for CREATE INDEX and "pk" for a primary
// key. An INTEGER PRIMARY KEY is the rowid itself and has no index, which is why image_vector
// expects an empty list.
Rows indexes_of(const RawDatabase& db, const std::string& table) {
    Rows out;
    for (const std::string& index :
         db.rows("SELECT name, \"unique\", origin, partial FROM pragma_index_list('" + table + "') ORDER BY name")) {
        // Cuts the name off at the first bar, which works as long as no index name contains one.
        std::string name = index.substr(0, index.find('|'));
        // seqno is the position within the index, and that order is part of the format: the index
        // on tag_id and fid must read "tag_id,fid", since "fid,tag_id" would serve other queries.
        Rows columns = db.column("SELECT name FROM pragma_index_info('" + name + "') ORDER BY seqno");
        std::string joined;
        for (const std::string& column : columns) {
            joined += (joined.empty() ? "" : ",") + column;
        }
        out.push_back(index + ":" + joined);
    }
    return out;
}

// The expectations do not stop at the first difference, so one run reports every table that
// differs, by name. A table without an entry in the maps makes at() throw, so a new table needs an
// entry in both before it is listed here.
void expect_tables(const RawDatabase& db, const Rows& tables) {
    for (const std::string& table : tables) {
        EXPECT_EQ(kColumns.at(table), columns_of(db, table)) << table;
        EXPECT_EQ(kIndexes.at(table), indexes_of(db, table)) << table;
    }
}

// Every pool opened in the order the picture database manager opens them,
// then closed.
class SchemaGoldenTest : public StoreFixture {
protected:
    // The base setup has to come first, as it opens the pools that create the files. After close()
    // the tests see what is stored on disk and not the state of a pool's connection.
    void SetUp() override {
        StoreFixture::SetUp();
        close();
    }
};

}  // namespace

TEST_F(SchemaGoldenTest, PictureDatabaseHasExactlyTheFileFormat) {
    RawDatabase db(main_path, SQLITE_OPEN_READONLY);
    // WAL mode is recorded in the database file itself, so this new connection reports it although
    // it never set it.
    EXPECT_EQ("wal", db.value("PRAGMA journal_mode"));
    expect_tables(db, {"version", "face_remark", "image_filelist", "sync_cursor", "image_face_relation_tags",
                       "image_poi_info", "tags_info"});
    // The whole list must match, so a left-over table or an extra index fails the test. SQLite
    // creates sqlite_sequence by itself when a table uses AUTOINCREMENT, a keyword that the column
    // check cannot show. The sqlite_autoindex entries belong to the TEXT primary keys of version
    // and sync_cursor.
    EXPECT_EQ((Rows{"index|idx_image_face_relation_tags_$_fid|image_face_relation_tags",
                    "index|idx_image_face_relation_tags_$_tag_id_fid|image_face_relation_tags",
                    "index|idx_image_poi_info_$_poi_name|image_poi_info",
                    "index|idximagefile_city|image_filelist",
                    "index|idximagefile_country|image_filelist",
                    "index|idximagefile_ctime_yearmonthday|image_filelist",
                    "index|idximagefile_display_time|image_filelist",
                    "index|idximagefile_district_addr|image_filelist",
                    "index|idximagefile_file_category|image_filelist",
                    "index|idximagefile_full_addr|image_filelist",
                    "index|idximagefile_has_vector|image_filelist",
                    "index|idximagefile_name|image_filelist",
                    "index|idximagefile_province|image_filelist",
                    "index|idximagefile_year|image_filelist",
                    "index|idximagefile_year_month|image_filelist",
                    "index|idximagefile_year_month_day|image_filelist",
                    "index|idximagefiledate|image_filelist",
                    "index|sqlite_autoindex_sync_cursor_1|sync_cursor",
                    "index|sqlite_autoindex_version_1|version",
                    "index|uniq_face_remark_$_tag_id|face_remark",
                    "index|uniq_tags_info_$_tag_id|tags_info",
                    "table|face_remark|face_remark",
                    "table|image_face_relation_tags|image_face_relation_tags",
                    "table|image_filelist|image_filelist",
                    "table|image_poi_info|image_poi_info",
                    "table|sqlite_sequence|sqlite_sequence",
                    "table|sync_cursor|sync_cursor",
                    "table|tags_info|tags_info",
                    "table|version|version"}),
              db.rows("SELECT type, name, tbl_name FROM sqlite_master ORDER BY type, name"));
    // SQLite keeps the CREATE text much as it was written, so spacing counts too, such as the
    // blank before the last bracket of version. Selecting by tbl_name brings in the indexes of a
    // table along with it. Automatic indexes have no text and are left out by the NULL test.
    EXPECT_EQ((Rows{"CREATE INDEX idx_image_face_relation_tags_$_fid ON image_face_relation_tags(fid)",
                    "CREATE INDEX idx_image_face_relation_tags_$_tag_id_fid ON image_face_relation_tags(tag_id, fid)",
                    "CREATE TABLE image_face_relation_tags (fid INTEGER, tag_id INTEGER, tag_type INTEGER)",
                    "CREATE TABLE sync_cursor (name TEXT NOT NULL PRIMARY KEY,cursor TEXT, sync_count INTEGER, "
                    "null_cursor_cycle INTEGER)",
                    "CREATE TABLE version (table_name TEXT NOT NULL PRIMARY KEY,version INTEGER )"}),
              db.column("SELECT sql FROM sqlite_master WHERE tbl_name IN ('version', 'sync_cursor', "
                        "'image_face_relation_tags') AND sql IS NOT NULL ORDER BY name"));
    // Opening the pools creates the version table but writes no row into it.
    EXPECT_EQ("0", db.value("SELECT count(*) FROM version"));
}

TEST_F(SchemaGoldenTest, VectorDatabaseHasExactlyTheFileFormat) {
    RawDatabase db(vector_path, SQLITE_OPEN_READONLY);
    EXPECT_EQ("wal", db.value("PRAGMA journal_mode"));
    // lsh_code_table is not in this list because the maps have no entry for it; the entry list and
    // the CREATE text below cover it.
    expect_tables(db, {"version", "image_vector", "sync_cursor"});
    // A trigger is listed under the table it watches, so both show image_vector. Only their names
    // and that table are compared: the bodies of the triggers can change without failing this
    // test.
    EXPECT_EQ(
        (Rows{
            "index|sqlite_autoindex_sync_cursor_1|sync_cursor", "index|sqlite_autoindex_version_1|version",
            "table|image_vector|image_vector", "table|lsh_code_table|lsh_code_table",
            // The full-text table's own storage.
            "table|lsh_code_table_config|lsh_code_table_config", "table|lsh_code_table_content|lsh_code_table_content",
            "table|lsh_code_table_data|lsh_code_table_data", "table|lsh_code_table_docsize|lsh_code_table_docsize",
            "table|lsh_code_table_idx|lsh_code_table_idx", "table|sync_cursor|sync_cursor", "table|version|version",
            "trigger|tr_delete_for_lsh_code_table|image_vector", "trigger|tr_insert_for_lsh_code_table|image_vector"}),
        db.rows("SELECT type, name, tbl_name FROM sqlite_master ORDER BY type, name"));
    // The name lshcode is not one of the tokenizers built into FTS5, so a connection must register
    // it before it can use the table. This test reads only the entry in sqlite_master, which needs
    // no tokenizer. The lower-case types of image_vector are compared here as written, while the
    // column check ignores their case.
    EXPECT_EQ((Rows{"CREATE TABLE image_vector ( fid integer primary key not null, lsh text, ctime datetime DEFAULT 0, "
                    "vector BLOB)",
                    "CREATE VIRTUAL TABLE lsh_code_table USING fts5(lsh,vector,tokenize=\"lshcode\")",
                    "CREATE TABLE sync_cursor (name TEXT NOT NULL PRIMARY KEY,cursor TEXT, sync_count INTEGER, "
                    "null_cursor_cycle INTEGER)",
                    "CREATE TABLE version (table_name TEXT NOT NULL PRIMARY KEY,version INTEGER )"}),
              db.column("SELECT sql FROM sqlite_master WHERE name IN ('version', 'image_vector', 'lsh_code_table', "
                        "'sync_cursor') ORDER BY name"));
}

}  // namespace quendra::drovik::lumivex::test
