/*
 * Checks that the store pools can work on a database file which the sqlite3 command line tool
 * created, and that the tool can read back what the pools wrote. A script builds the file, a
 * schema snapshot is taken, four pools open the file, write to it and close, and then schema and
 * rows are compared. The snapshot has to come before the pools open, because opening adds two
 * indexes. Without an executable sqlite3 the test is skipped.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/queues.h"
#include "support/raw_database.h"
#include "support/store_fixture.h"
#include "support/store_records.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

namespace {

const char kShell[] = "/usr/bin/sqlite3";

// The picture database as another version of the client makes it, written
// out statement by statement for the sqlite3 shell.
const char kPictureDatabaseScript[] = R"(
BEGIN IMMEDIATE TRANSACTION; CREATE TABLE version (table_name TEXT NOT NULL PRIMARY KEY,version INTEGER );COMMIT TRANSACTION;
BEGIN IMMEDIATE TRANSACTION;
CREATE TABLE face_remark (
  tag_id INTEGER, user_uk TEXT, remark_name TEXT, phone_num TEXT, relation_ship TEXT,
  avatar_fid INTEGER, face_count INTEGER,
  reserved1 TEXT DEFAULT '', reserved2 TEXT DEFAULT '', reserved3 INTEGER DEFAULT 0);
CREATE UNIQUE INDEX uniq_face_remark_$_tag_id ON face_remark (tag_id);
COMMIT TRANSACTION;
BEGIN IMMEDIATE TRANSACTION;
CREATE TABLE image_filelist (
  fid integer primary key autoincrement not null,
  file_category integer,
  deleted bool,
  year integer DEFAULT 0, month integer DEFAULT 0, day integer DEFAULT 0,
  action_type integer DEFAULT 0, duration integer DEFAULT 0,
  country text NOT NULL DEFAULT '', province text NOT NULL DEFAULT '', district text NOT NULL DEFAULT '',
  street text NOT NULL DEFAULT '', district_addr text NOT NULL DEFAULT '', full_addr text NOT NULL DEFAULT '',
  latitude text, longitude text,
  date_taken datetime DEFAULT 0,
  ctime datetime,
  ctime_yearmonthday integer DEFAULT 0,
  mtime datetime,
  resolution text, orientation text, server_path text, file_name text, file_md5 text,
  file_size integer,
  year_month integer DEFAULT 0, year_month_day integer DEFAULT 0,
  tags INTEGER DEFAULT 0,
  faceinfo TEXT DEFAULT NULL, city TEXT DEFAULT NULL,
  from_file_diff bool, show_in_album_service bool,
  local_ctime datetime DEFAULT 0, local_mtime datetime DEFAULT 0,
  image_ctime datetime, display_time datetime,
  similarity_group_id text DEFAULT NULL,
  is_collected bool NOT NULL DEFAULT 0, has_vector bool NOT NULL DEFAULT 0,
  reserved1 TEXT DEFAULT '', reserved2 TEXT DEFAULT '', reserved3 TEXT DEFAULT '',
  reserved4 INTEGER DEFAULT 0, reserved5 INTEGER DEFAULT 0);
CREATE INDEX idximagefile_city ON image_filelist (city);
CREATE INDEX idximagefile_country ON image_filelist (country);
CREATE INDEX idximagefile_ctime_yearmonthday ON image_filelist (ctime_yearmonthday);
CREATE INDEX idximagefile_display_time ON image_filelist (display_time);
CREATE INDEX idximagefile_district_addr ON image_filelist (district_addr);
CREATE INDEX idximagefile_file_category ON image_filelist (file_category);
CREATE INDEX idximagefile_full_addr ON image_filelist (full_addr);
CREATE INDEX idximagefile_has_vector ON image_filelist (has_vector);
CREATE INDEX idximagefile_province ON image_filelist (province);
CREATE INDEX idximagefile_name ON image_filelist (file_name);
CREATE INDEX idximagefile_year ON image_filelist (year);
CREATE INDEX idximagefile_year_month ON image_filelist (year_month);
CREATE INDEX idximagefile_year_month_day ON image_filelist (year_month_day);
CREATE INDEX idximagefiledate ON image_filelist (date_taken);
COMMIT TRANSACTION;
BEGIN IMMEDIATE TRANSACTION; CREATE TABLE sync_cursor (name TEXT NOT NULL PRIMARY KEY,cursor TEXT, sync_count INTEGER, null_cursor_cycle INTEGER);COMMIT TRANSACTION;
BEGIN IMMEDIATE TRANSACTION; CREATE TABLE image_face_relation_tags (fid INTEGER, tag_id INTEGER, tag_type INTEGER);COMMIT TRANSACTION;
BEGIN IMMEDIATE TRANSACTION;
CREATE TABLE image_poi_info (fid INTEGER, poi_name TEXT, poi_tag TEXT, poi_addr TEXT, poi_direction TEXT,
  poi_distance TEXT, reserved1 TEXT DEFAULT '', reserved2 TEXT DEFAULT '', reserved3 INTEGER DEFAULT 0);
CREATE INDEX idx_image_poi_info_$_poi_name ON image_poi_info (poi_name);
COMMIT TRANSACTION;
BEGIN IMMEDIATE TRANSACTION;
CREATE TABLE tags_info (tag_id INTEGER, type INTEGER, name TEXT, visible bool NOT NULL DEFAULT 0,
  fake_tag bool NOT NULL DEFAULT 0, is_modify bool NOT NULL DEFAULT 0, cover_fid INTEGER,
  reserved1 TEXT DEFAULT '', reserved2 TEXT DEFAULT '', reserved3 INTEGER DEFAULT 0);
CREATE UNIQUE INDEX uniq_tags_info_$_tag_id ON tags_info (tag_id);
COMMIT TRANSACTION;
INSERT INTO image_filelist (fid, server_path, file_name) VALUES (100, '/old/100.jpg', '100.jpg');
INSERT INTO sync_cursor VALUES ('lumi_vex_sync_info', 'old-cursor', 12, 50);
)";

// What the sqlite3 shell prints for `sql` on `db` (list mode, "|" between
// columns).
std::string shell(const std::string& db, const std::string& sql) {
    // The path sits in single quotes and the SQL in double quotes, so callers have to pass SQL
    // without double quotes, backticks or dollar signs, which the command shell would interpret.
    // Errors from sqlite3 join the output through 2>&1 and so show up in a failed comparison.
    std::string command = std::string(kShell) + " '" + db + "' \"" + sql + "\" 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        // Matches none of the expected outputs, so a pipe that cannot be opened fails the
        // comparison at the caller.
        return "popen failed";
    }
    char buffer[512];
    size_t n;
    // One read may bring just part of the output, so the loop runs until fread returns 0. The
    // buffer has no terminating zero, which is why n is passed to append.
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        out.append(buffer, n);
    }
    pclose(pipe);
    // The text keeps its final newline and shows NULL as nothing: picture 100, inserted with just
    // a path and a name, prints as 100|0||| for fid, date_taken, file_size, latitude and city, the
    // 0 being the column default.
    return out;
}

}  // namespace

TEST(ShellInteropTest, PoolsWorkOnAFileMadeByTheShellWhichGainsOnlyTheRelationIndexes) {
    if (access(kShell, X_OK) != 0) {
        GTEST_SKIP() << "no sqlite3 shell";
    }
    // Declared first so that it is destroyed last: the pools, the directory and the capture go
    // before the queues stop.
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    TempDir dir;
    std::string db = dir.file("lumivex.db");
    std::string script = dir.file("create.sql");
    {
        // The inner scope closes the stream, which flushes the script to disk before sqlite3 reads
        // it.
        std::ofstream out(script);
        out << kPictureDatabaseScript;
    }
    ASSERT_EQ(0, std::system((std::string(kShell) + " '" + db + "' < '" + script + "'").c_str()));
    std::vector<std::string> schema;
    {
        RawDatabase before(db, SQLITE_OPEN_READONLY);
        schema = before.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
        // Seven tables from the script, sqlite_sequence for the autoincrement column, 17 named
        // indexes, and the two automatic indexes behind the text primary keys of version and
        // sync_cursor: 7 + 1 + 17 + 2 = 27.
        ASSERT_EQ(27u, schema.size());
    }

    StorePools pools;
    ASSERT_EQ(0, pools.remarks->initialize(db.c_str()));
    ASSERT_EQ(0, pools.files->initialize(db.c_str()));
    ASSERT_EQ(0, pools.places->initialize(db.c_str()));
    ASSERT_EQ(0, pools.tags->initialize(db.c_str()));

    std::string cursor;
    int sync_count = 0;
    int cycle = 0;
    // Reads the row the script inserted, which shows that the pool finds existing rows and did not
    // start with a fresh table.
    ASSERT_EQ(0, pools.files->select_sync_cursor(cursor, sync_count, cycle, "lumi_vex_sync_info"));
    EXPECT_EQ("old-cursor", cursor);
    EXPECT_EQ(12, sync_count);

    Record picture = full_picture_record(7);
    picture.add_child("tags_tree", json(R"([{"tag_id":"31","tag_type":"1"}])"));
    picture.add_child("poi_tree", json(R"([{"poi_name":"Harbour","poi_distance":"40"}])"));
    // Both pools get the same record. Its fid 7 links the picture row, the tag relation from
    // tags_tree and the place from poi_tree.
    ASSERT_EQ(0, pools.files->batch_add_filelist_items({picture}));
    ASSERT_EQ(0, pools.places->batch_add_pic_poi_items({picture}));
    ASSERT_EQ(0, pools.tags->batch_add_tags_info_items(records({R"({"tag_id":"31","type":"1","name":"Boats"})"})));
    ASSERT_EQ(0, pools.remarks->batch_add_faceremark_items(records({R"({"tag_id":"40","name":"Ann"})"})));
    // The name is the primary key of sync_cursor, so this has to replace the script's row and not
    // add a second one.
    ASSERT_EQ(0, pools.files->add_sync_cursor("new-cursor", 13, 50, "lumi_vex_sync_info"));
    // Building the list runs all four close calls before the first result is checked, so a failing
    // close does not keep the others from running.
    for (int ret : {pools.remarks->close(), pools.files->close(), pools.places->close(), pools.tags->close()}) {
        ASSERT_EQ(0, ret);
    }

    {
        // The file-list store adds its two indexes the first time it opens the file.
        schema.push_back("index|idx_image_face_relation_tags_$_fid|image_face_relation_tags|CREATE INDEX "
                         "idx_image_face_relation_tags_$_fid ON image_face_relation_tags(fid)");
        schema.push_back("index|idx_image_face_relation_tags_$_tag_id_fid|image_face_relation_tags|CREATE INDEX "
                         "idx_image_face_relation_tags_$_tag_id_fid ON image_face_relation_tags(tag_id, fid)");
        // The two new entries were appended at the end, so both lists are sorted before they are
        // compared. The sql column is part of each row, so the index statements have to match to
        // the letter.
        std::sort(schema.begin(), schema.end());
        RawDatabase after(db, SQLITE_OPEN_READONLY);
        std::vector<std::string> now = after.rows("SELECT type, name, tbl_name, sql FROM sqlite_master");
        std::sort(now.begin(), now.end());
        EXPECT_EQ(schema, now);
        EXPECT_EQ("ok", after.value("PRAGMA integrity_check"));
    }
    // The shell reads back what the pools wrote.
    EXPECT_EQ("7|5000000007|7000000003|31.2304|City 7\n100|0|||\n",
              shell(db, "SELECT fid, date_taken, file_size, latitude, city FROM image_filelist ORDER BY fid"));
    EXPECT_EQ("7|31|1\n", shell(db, "SELECT * FROM image_face_relation_tags"));
    EXPECT_EQ("7|Harbour|40\n", shell(db, "SELECT fid, poi_name, poi_distance FROM image_poi_info"));
    // The record names none of the three flags, and they read back as 0.
    EXPECT_EQ("31|Boats|0|0|0\n", shell(db, "SELECT tag_id, name, visible, fake_tag, is_modify FROM tags_info"));
    EXPECT_EQ("40|Ann\n", shell(db, "SELECT tag_id, remark_name FROM face_remark"));
    // A single line of output proves the replacement: count 12 became 13 and no row with
    // old-cursor is left.
    EXPECT_EQ("lumi_vex_sync_info|new-cursor|13|50\n", shell(db, "SELECT * FROM sync_cursor"));
}

}  // namespace quendra::drovik::lumivex::test
