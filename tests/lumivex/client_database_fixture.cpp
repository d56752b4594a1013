/*
 * Builds SQLite databases for tests and reads them back as text that can be compared. The schema
 * and the picture rows are plain SQL strings that a test can join and pass to the writer, and the
 * snapshot then shows the result. Vector data takes a separate path: the pool sets up picvector.db
 * and is closed, and a component connection then fills it. The similarity query is built to match
 * those rows, with the same code and the same vector. The functions share no state beyond the
 * files they are pointed at.
 */
#include "client_database_fixture.h"

#include <sstream>

#include "base/database/database_connection.h"
#include "support/raw_database.h"
#include "updater/vector_diff/vectordiff_database_pool.h"

namespace quendra::drovik::lumivex::test {

// The tables are created without IF NOT EXISTS, so running this twice on one database fails. Tag
// ids are unique in face_remark and tags_info, while image_face_relation_tags accepts repeated
// pairs. Because fid is autoincrement, SQLite also keeps a sqlite_sequence table, which appears in
// snapshots.
const char* const g_client_lumivex_schema =
    "CREATE TABLE version (table_name TEXT NOT NULL PRIMARY KEY,version INTEGER );\n"
    "CREATE TABLE image_filelist (fid integer primary key autoincrement not null, file_category integer,"
    " deleted bool, year integer DEFAULT 0, month integer DEFAULT 0, day integer DEFAULT 0,"
    " action_type integer DEFAULT 0, duration integer DEFAULT 0, country text NOT NULL DEFAULT '',"
    " province text NOT NULL DEFAULT '', district text NOT NULL DEFAULT '', street text NOT NULL DEFAULT '',"
    " district_addr text NOT NULL DEFAULT '', full_addr text NOT NULL DEFAULT '', latitude text, longitude text,"
    " date_taken datetime DEFAULT 0, ctime datetime, ctime_yearmonthday integer DEFAULT 0, mtime datetime,"
    " resolution text, orientation text, server_path text, file_name text, file_md5 text, file_size integer,"
    " year_month integer DEFAULT 0, year_month_day integer DEFAULT 0, tags INTEGER DEFAULT 0,"
    " faceinfo TEXT DEFAULT NULL, city TEXT DEFAULT NULL, from_file_diff bool, show_in_album_service bool,"
    " local_ctime datetime DEFAULT 0, local_mtime datetime DEFAULT 0, image_ctime datetime, display_time datetime,"
    " similarity_group_id text DEFAULT NULL, is_collected bool NOT NULL DEFAULT 0,"
    " has_vector bool NOT NULL DEFAULT 0, reserved1 TEXT DEFAULT '', reserved2 TEXT DEFAULT '',"
    " reserved3 TEXT DEFAULT '', reserved4 INTEGER DEFAULT 0, reserved5 INTEGER DEFAULT 0);\n"
    "CREATE INDEX idximagefile_city ON image_filelist(city);\n"
    "CREATE INDEX idximagefile_country ON image_filelist(country);\n"
    "CREATE INDEX idximagefile_ctime_yearmonthday ON image_filelist(ctime_yearmonthday);\n"
    "CREATE INDEX idximagefile_display_time ON image_filelist(display_time);\n"
    "CREATE INDEX idximagefile_district_addr ON image_filelist(district_addr);\n"
    "CREATE INDEX idximagefile_file_category ON image_filelist(file_category);\n"
    "CREATE INDEX idximagefile_full_addr ON image_filelist(full_addr);\n"
    "CREATE INDEX idximagefile_has_vector ON image_filelist(has_vector);\n"
    "CREATE INDEX idximagefile_province ON image_filelist(province);\n"
    "CREATE INDEX idximagefile_name ON image_filelist(file_name);\n"
    "CREATE INDEX idximagefile_year ON image_filelist(year);\n"
    "CREATE INDEX idximagefile_year_month ON image_filelist(year_month);\n"
    "CREATE INDEX idximagefile_year_month_day ON image_filelist(year_month_day);\n"
    "CREATE INDEX idximagefiledate ON image_filelist(date_taken);\n"
    "CREATE TABLE sync_cursor (name TEXT NOT NULL PRIMARY KEY,cursor TEXT, sync_count INTEGER,"
    " null_cursor_cycle INTEGER);\n"
    "CREATE TABLE image_face_relation_tags (fid INTEGER, tag_id INTEGER, tag_type INTEGER);\n"
    "CREATE TABLE face_remark (tag_id INTEGER, user_uk TEXT, remark_name TEXT, phone_num TEXT,"
    " relation_ship TEXT, avatar_fid INTEGER, face_count INTEGER, reserved1 TEXT DEFAULT '',"
    " reserved2 TEXT DEFAULT '', reserved3 INTEGER DEFAULT 0);\n"
    "CREATE UNIQUE INDEX uniq_face_remark_$_tag_id ON face_remark(tag_id);\n"
    "CREATE TABLE image_poi_info (fid INTEGER, poi_name TEXT, poi_tag TEXT, poi_addr TEXT, poi_direction TEXT,"
    " poi_distance TEXT, reserved1 TEXT DEFAULT '', reserved2 TEXT DEFAULT '', reserved3 INTEGER DEFAULT 0);\n"
    "CREATE INDEX idx_image_poi_info_$_poi_name ON image_poi_info(poi_name);\n"
    "CREATE TABLE tags_info (tag_id INTEGER, type INTEGER, name TEXT, visible bool NOT NULL DEFAULT 0,"
    " fake_tag bool NOT NULL DEFAULT 0, is_modify bool NOT NULL DEFAULT 0, cover_fid INTEGER,"
    " reserved1 TEXT DEFAULT '', reserved2 TEXT DEFAULT '', reserved3 INTEGER DEFAULT 0);\n"
    "CREATE UNIQUE INDEX uniq_tags_info_$_tag_id ON tags_info(tag_id);\n";

bool write_database(const std::string& database, const std::string& sql) {
    RawDatabase db(database);
    // Any result but SQLITE_OK counts as failure, for example the constraint error for a fid that
    // already exists.
    return db.exec(sql) == SQLITE_OK;
}

// Lists the schema entries first, then each table with its rows. Any failed read turns the whole
// result into an empty string, and a database without schema entries gives the same, so a test
// should check that a snapshot is not empty before comparing two of them.
std::string database_snapshot(const std::string& database) {
    RawDatabase db(database, SQLITE_OPEN_READONLY);
    int result = SQLITE_OK;
    bool readable = true;
    std::string out;
    for (const std::string& entry :
         db.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name", &result)) {
        out += entry + "\n";
    }
    // Kept now because the next query overwrites result.
    readable = result == SQLITE_OK;
    for (const std::string& table :
         db.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", &result)) {
        out += "table " + table + "\n";
        int rows_result = SQLITE_OK;
        // A fixed row order makes snapshots of equal data equal. It relies on rowid, so a table
        // declared WITHOUT ROWID would make the snapshot fail.
        for (const std::string& row : db.rows("SELECT * FROM \"" + table + "\" ORDER BY rowid", &rows_result)) {
            out += row + "\n";
        }
        readable = readable && rows_result == SQLITE_OK;
    }
    // By now result holds the outcome of listing the tables; readable covers the schema query and
    // the rows.
    return readable && result == SQLITE_OK ? out : std::string();
}

// The other columns derive from fid and date_taken. Fid 3 with date 100 gives IMG_3.jpg, md53,
// size 3000, mtime 105 and local_mtime 107, so a mix-up of the date columns shows in the values.
std::string picture_row_sql(long long fid, long long date_taken, const std::string& server_path,
                            const std::string& city) {
    std::ostringstream sql;
    sql << "INSERT INTO image_filelist(fid, file_category, date_taken, server_path, file_name, file_md5, file_size,"
           " mtime, local_mtime, city, latitude) VALUES ("
        << fid << ", 3, " << date_taken << ", '" << server_path << "', 'IMG_" << fid << ".jpg', 'md5" << fid
        << "', " << fid * 1000 << ", " << date_taken + 5 << ", " << date_taken + 7 << ", '" << city << "', '1.5');\n";
    // The text ends in a semicolon and a newline, so several rows can be joined into one script.
    return sql.str();
}

bool write_shared_code_vectors(const std::string& dir, int count) {
    // The name is appended directly, so dir has to end with a separator.
    const std::string path = dir + "picvector.db";
    VectorDiffDatabasePool pool{base::database::DatabaseKeyProvider()};
    if (pool.initialize(path.c_str()) != 0) {
        return false;
    }
    pool.close();
    // The full-text triggers need the component's tokenizer, which its own
    // connection registers.
    base::database::SqliteConnection connection;
    if (connection.initialize(false, path.c_str(), nullptr, 0) != 0) {
        return false;
    }
    // A count of 3 gives fids 1, 2 and 3, all with code c and one vector. The recursion emits 1
    // before it tests the limit, so a count of 0 still inserts one row.
    const std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                            std::to_string(count) +
                            ") INSERT INTO image_vector(fid, lsh, vector) SELECT i, 'c', '[1,0,0,0]' FROM n";
    bool written = connection.execute_sql(sql.c_str()) == 0;
    // The insert's outcome is held back so that the connection is closed even when it failed; both
    // must succeed.
    return connection.close() == 0 && written;
}

// Three repeats give "c#c#c", and zero gives an empty code string.
std::string shared_code_similarity_query(int repeats) {
    std::string codes;
    for (int i = 0; i < repeats; ++i) {
        codes += i > 0 ? "#c" : "c";
    }
    // The raw literal stops just after the quote that opens the lsh value; the ordinary literal at
    // the end closes the value and the object.
    return R"({"search_type":2,"confidence":-1,"hitcount":1,"vector":[1,0,0,0],"lsh":")" + codes + "\"}";
}

}  // namespace quendra::drovik::lumivex::test
