/*
 * Compares the search engine with a second way of answering the same requests. Each Search in the
 * test's table becomes a JSON request for FileSearchDatabasePool and a literal SQL statement run
 * through the plain SQLite API, and both answers are flattened to strings and compared by
 * position. The fixture fills the databases through the stores, closes them, then copies the main
 * file and drops two indexes from the copy. One engine reads the original and a second reads the
 * copy, where the reference SQL also runs. Pages are cut from the reference's own row count and
 * dates, so the full answer is computed first.
 */
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "base/util.h"
#include "sample_library.h"
#include "search/file_search_database_pool.h"
#include "search/vector_search_database.h"
#include "support/raw_database.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"
#include "updater/filelist/filelist_database.h"

namespace quendra::drovik::lumivex::test {

using boost::property_tree::ptree;

namespace {

// One search of the table: the request's parts, which give both the engine's
// JSON request and the reference SQL.
struct Search {
    // Names the search in failure traces. The test also compares it with one fixed text to decide
    // whether an empty answer is accepted, so that label can't be reworded on its own.
    const char* what;
    int type;  // 1 clause search, 2 similarity, 3 screenshot count, 4 screenshot list
    std::vector<std::pair<long long, long long>> time;  // 0: no such bound
    std::vector<std::string> country;
    std::vector<std::string> province;
    std::vector<std::string> city;
    std::vector<std::string> street;
    std::vector<std::string> thing;
    std::vector<std::string> people;
};

// Offset and length of an SQL limit, not a first and last index: {40, 40} becomes "limit 40,40",
// which is rows 40 to 79 counted from 0.
struct Page {
    int start_index;
    int total_count;
};

// Words go in unescaped, so none may hold a double quote or a backslash; the apostrophe in
// O'Connell needs no escape in JSON. No words give "[]".
std::string json_list(const std::vector<std::string>& words) {
    std::string out = "[";
    for (const std::string& word : words) {
        // The opening bracket makes the size 1 before the first word, so a comma is written from
        // the second word on.
        out += (out.size() > 1 ? ",\"" : "\"") + word + "\"";
    }
    return out + "]";
}

// Must ask for the same rows as reference_sql does for the same Search and Page; a member added to
// one needs its clause in the other.
std::string request_json(const Search& search, const Page& page, const std::string& similarity_tail) {
    std::string json = "{\"search_type\":" + std::to_string(search.type) +
                       ",\"start_index\":" + std::to_string(page.start_index) +
                       ",\"total_count\":" + std::to_string(page.total_count);
    // The tail begins with a comma and has lost its closing brace in SetUp, so it is appended as
    // it stands and closed here. The search's own lists are not used for this type.
    if (search.type == 2) {
        return json + similarity_tail + "}";
    }
    if (!search.time.empty()) {
        json += ",\"time\":[";
        for (size_t i = 0; i < search.time.size(); ++i) {
            json += i > 0 ? ",{" : "{";
            // A bound of 0 is left out rather than sent as 0: {0, d} gives only "to" and {d, 0}
            // gives only "from".
            if (search.time[i].first > 0) {
                json += "\"from\":" + std::to_string(search.time[i].first);
            }
            if (search.time[i].second > 0) {
                // The comma is needed only when "from" was written before it.
                json += std::string(search.time[i].first > 0 ? "," : "") +
                        "\"to\":" + std::to_string(search.time[i].second);
            }
            json += "}";
        }
        json += "]";
    }
    // One filled list is enough to write the whole site object; the other levels then appear as
    // empty lists.
    if (!search.country.empty() || !search.province.empty() || !search.city.empty() || !search.street.empty()) {
        json += ",\"site\":{\"Country\":" + json_list(search.country) + ",\"Province\":" +
                json_list(search.province) + ",\"City\":" + json_list(search.city) +
                ",\"Street\":" + json_list(search.street) + "}";
    }
    if (!search.thing.empty()) {
        json += ",\"thing\":" + json_list(search.thing);
    }
    if (!search.people.empty()) {
        json += ",\"people\":" + json_list(search.people);
    }
    return json + "}";
}

// The reference: the search's SQL as the system writes it, each word a
// literal between "%" wildcards with its quotes doubled. The table's words
// hold no "%", "_" or "\", which the engine matches literally and the
// literal would not.
std::string paren(const std::string& sql) { return sql.empty() ? sql : " ( " + sql + " ) "; }

// O'Connell on column street gives street LIKE '%O''Connell%'. The tests are joined by OR without
// outer parentheses, so a caller that adds an AND must wrap them. No words give an empty string,
// which would leave a broken clause, so callers check the list first.
std::string like_tests(const std::string& column, const std::vector<std::string>& words) {
    std::string tests;
    for (const std::string& word : words) {
        std::string literal;
        for (char c : word) {
            literal += c == '\'' ? "''" : std::string(1, c);
        }
        tests += (tests.empty() ? "" : " OR ") + column + " LIKE '%" + literal + "%'";
    }
    return tests;
}

// reference_rows reads these columns by position, 0 for server_path up to 7 for local_mtime, so a
// change of order here has to be made there too.
const char kPictureColumns[] =
    "SELECT server_path, file_name, fid, file_md5, file_size, file_category, mtime, local_mtime FROM image_filelist ";

// Types 3 and 4 are fixed statements that ignore the search's lists, and type 3 ignores the page
// as well. Type 2 uses only the ids in `similar`; what remains is the clause search, built up from
// the lists.
std::string reference_sql(const Search& search, const Page& page, const std::vector<long long>& similar) {
    std::string limit = " limit " + std::to_string(page.start_index) + "," + std::to_string(page.total_count);
    if (search.type == 3) {
        // The inner DISTINCT works on the pair of fid and size: a picture related to the tag twice
        // is summed once, while two pictures of equal size both count. Workspace pictures are not
        // left out of these totals.
        return "SELECT COUNT(*) as total_cnt, CAST(SUM(distinct_file_size) AS BIGINT) as total_size FROM ( SELECT "
               "DISTINCT image_filelist.fid, image_filelist.file_size AS distinct_file_size FROM image_filelist "
               "INNER JOIN image_face_relation_tags ON image_face_relation_tags.fid = image_filelist.fid WHERE "
               "image_face_relation_tags.tag_id = 22 )";
    }
    if (search.type == 4) {
        // DISTINCT folds the duplicate rows that the join yields for a relation stored twice. The
        // extra date_taken sits at column 7 and moves local_mtime to 8, which reference_rows
        // allows for with its `dated` flag.
        return "SELECT DISTINCT a.server_path, a.file_name, a.fid, a.file_md5, a.file_size, a.file_category, "
               "a.mtime, a.date_taken, a.local_mtime FROM image_filelist AS a INNER JOIN image_face_relation_tags AS "
               "b ON a.fid = b.fid WHERE b.tag_id = 22 ORDER by a.date_taken DESC" + limit;
    }
    if (search.type == 2) {
        std::string ids;
        for (long long fid : similar) {
            ids += (ids.empty() ? "" : ",") + std::to_string(fid);
        }
        // The ids act only as a filter. The answer is ordered by date, so the order in which the
        // similarity search returned them has no effect.
        return kPictureColumns + std::string("WHERE file_category = 3 and fid in(") + ids +
               ") ORDER by date_taken DESC" + limit;
    }
    // Ranges are alternatives: a picture passes when its date falls in one of them.
    std::string time;
    for (const std::pair<long long, long long>& range : search.time) {
        std::string from = "date_taken >= " + std::to_string(range.first);
        std::string to = "date_taken <= " + std::to_string(range.second);
        // With both bounds set the fragment is a closed interval, with one it is half open, and
        // with neither it is empty and the range is skipped. An upper bound alone also admits
        // undated pictures, since their date_taken of 0 is below it.
        std::string fragment = range.first > 0 && range.second > 0 ? from + " AND " + to
                               : range.first > 0                   ? from
                               : range.second > 0                  ? to
                                                                   : "";
        if (!fragment.empty()) {
            time += (time.empty() ? "" : " OR ") + paren(fragment);
        }
    }
    // The words' OR tests are wrapped before the type test is added; AND binds tighter than OR, so
    // without the inner parentheses a second word would match tags of another type.
    std::string things =
        search.thing.empty() ? "" : paren(" c.type = 1 AND " + paren(like_tests("c.name", search.thing)));
    std::string people =
        search.people.empty() ? "" : paren(" c.type = 3 AND " + paren(like_tests("c.name", search.people)));
    // Things and people are alternatives, not joint conditions. When at most one of them is
    // filled, the concatenation simply yields that one.
    std::string condition = !people.empty() && !things.empty() ? "(" + people + ") OR (" + things + ")"
                                                               : people + things;
    // Testing fid against a subquery, rather than joining, keeps a picture to one row even if
    // several of its tags match or a relation is stored twice.
    std::string tags = condition.empty() ? ""
                                         : paren("fid IN (SELECT fid FROM image_face_relation_tags AS b INNER JOIN "
                                                 "tags_info AS c ON b.tag_id = c.tag_id WHERE " + condition + ")");
    std::string own_row;
    // Holds pointers into the search, so the column names and word lists can be walked together
    // without copying.
    const std::pair<const char*, const std::vector<std::string>*> groups[] = {
        {"country", &search.country}, {"province", &search.province}, {"city", &search.city},
        {"street", &search.street}};
    for (const auto& group : groups) {
        if (!group.second->empty()) {
            // Levels are joined by OR: countries Japan and Ireland with province Bavaria accept a
            // picture from any of the three.
            own_row += (own_row.empty() ? "" : " OR ") + like_tests(group.first, *group.second);
        }
    }
    std::string location;
    if (!own_row.empty()) {
        // Combined with a tag condition, a place no longer excludes pictures that have no
        // position. Paris with cat therefore returns cats in Paris and also cats whose latitude is
        // empty; Paris alone does not admit the latter.
        if (!tags.empty()) {
            own_row += " OR latitude = '' ";
        }
        // Street words are looked up among the names of places of interest too, so Tower finds a
        // picture near such a place whatever its own street says.
        std::string poi = search.street.empty()
                              ? ""
                              : paren("fid IN (SELECT fid FROM image_poi_info WHERE " +
                                      like_tests("poi_name", search.street) + ")");
        // The picture's own place and the places of interest are alternatives inside one pair of
        // parentheses, so the AND that follows applies to both.
        location = paren(paren(own_row) + (poi.empty() ? "" : " OR " + poi));
    }
    // People words are also matched against the remark and the relation given to a face, reached
    // through the shared tag_id. A person can so be found by a word that the tag's own name lacks.
    std::string remarks = search.people.empty()
                              ? ""
                              : paren("fid IN (SELECT fid FROM image_face_relation_tags AS b INNER JOIN face_remark "
                                      "AS c ON b.tag_id = c.tag_id WHERE " +
                                      like_tests("c.remark_name", search.people) + " OR " +
                                      like_tests("c.relation_ship", search.people) + ")");
    // Time, location and the tag group each narrow the answer by AND; the query already opens with
    // a category test, so every piece may start with AND.
    std::string where;
    if (!time.empty()) {
        where += " AND " + paren(time);
    }
    if (!location.empty()) {
        where += " AND " + location;
    }
    // Remarks and tags widen each other. With both people and things given, a picture passes by
    // remark, by people tag or by thing tag.
    if (!tags.empty() && !remarks.empty()) {
        where += " AND (" + remarks + " OR " + tags + " ) ";
    } else if (!tags.empty() || !remarks.empty()) {
        where += " AND " + tags + remarks;
    }
    // The sort names no second key, so pictures of one date come in the order the query happens to
    // yield. The rows are compared by position, which makes that order part of what the engine has
    // to match.
    return kPictureColumns + std::string("WHERE file_category = 3 ") + where + " ORDER by date_taken DESC" + limit;
}

// The prefix is 17 characters including its closing slash, so "/_ulv_.workspaces/a.jpg" is not in
// the workspace. A shorter or empty path gives a shorter string and no match.
bool in_workspace(const std::string& server_path) {
    std::string lower = server_path.substr(0, 17);
    for (char& c : lower) {
        // std::tolower is undefined for negative values other than EOF, which a plain char can
        // hold for the bytes of a non-ASCII path; hence the cast first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower == "/_ulv_.workspace/";
}

// SQL NULL reads as an empty string. The text is copied because SQLite's pointer is valid only
// until the next step, conversion or finalize.
std::string column_text(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// The rows of the reference SQL through the plain API, each written as the
// result object's values in order, workspace rows left out as the engine
// leaves them out; `sql_rows` counts the rows before that.
std::vector<std::string> reference_rows(sqlite3* db, const std::string& sql, int type, size_t* sql_rows = nullptr) {
    // LIMIT takes effect in the SQL, before workspace rows are dropped here, so a page of 40 can
    // come back with fewer than 40 strings.
    std::vector<std::string> out;
    sqlite3_stmt* statement = nullptr;
    // ASSERT macros need a void function, so this one uses EXPECT and goes on. After a failed
    // prepare the statement is null, the loop does not run and the check for SQLITE_DONE reports a
    // second failure.
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr)) << sqlite3_errmsg(db);
    size_t count = 0;
    int ret;
    while ((ret = sqlite3_step(statement)) == SQLITE_ROW) {
        ++count;
        // The totals are a single row of two numbers with no path in column 0, so it must be
        // handled before the workspace test. A SUM over no rows is NULL and reads as 0.
        if (type == 3) {
            out.push_back(std::to_string(sqlite3_column_int64(statement, 0)) + "|" +
                          std::to_string(sqlite3_column_int64(statement, 1)));
            continue;
        }
        std::string server_path = column_text(statement, 0);
        if (in_workspace(server_path)) {
            continue;
        }
        bool dated = type == 4;
        // The values stand in the order of the engine's result members, not in the order of the
        // columns: path, name, category, md5, size, mtime, local mtime, fid. engine_rows joins
        // values without their names, so a changed order shows up as a mismatch.
        std::string row = server_path + "|" + column_text(statement, 1) + "|" +
                          std::to_string(sqlite3_column_int(statement, 5)) + "|" + column_text(statement, 3) + "|" +
                          std::to_string(sqlite3_column_int64(statement, 4)) + "|" +
                          std::to_string(sqlite3_column_int64(statement, 6)) + "|" +
                          std::to_string(sqlite3_column_int64(statement, dated ? 8 : 7)) + "|" +
                          std::to_string(sqlite3_column_int64(statement, 2)) + "|";
        // Only the screenshot list carries the date, between the fid and the closing 0.
        if (dated) {
            row += std::to_string(sqlite3_column_int64(statement, 7)) + "|";
        }
        out.push_back(row + "0");
    }
    // The loop also ends on an error; this tells a complete answer from one that broke off midway.
    EXPECT_EQ(SQLITE_DONE, ret) << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    if (sql_rows != nullptr) {
        *sql_rows = count;
    }
    return out;
}

// The date taken of every row of the reference SQL, in its order, workspace
// rows included: the positions that the page's start counts.
std::vector<long long> reference_dates(sqlite3* db, const std::string& sql) {
    // The statement is wrapped as a subquery and each date is looked up by fid, because the
    // picture columns do not include it. `sql` must therefore yield a fid column. The outer select
    // has no ORDER BY of its own and relies on the subquery's rows being passed on in order.
    std::vector<long long> out;
    sqlite3_stmt* statement = nullptr;
    const std::string dates =
        "SELECT (SELECT date_taken FROM image_filelist AS d WHERE d.fid = r.fid) FROM (" + sql + ") AS r";
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, dates.c_str(), -1, &statement, nullptr)) << sqlite3_errmsg(db);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        out.push_back(sqlite3_column_int64(statement, 0));
    }
    sqlite3_finalize(statement);
    return out;
}

// Pages whose edges fall inside a run of pictures of one date: a short run
// (a burst) at the start and at the end, and the long run of undated pictures
// at the end and around the start.
std::vector<Page> pages_across_ties(const std::vector<long long>& dates) {
    std::vector<Page> pages;
    // Starting at 40 keeps the second page's start, i - 40, from going negative.
    for (size_t i = 40; i < dates.size(); ++i) {
        if (dates[i] != 0 && dates[i] == dates[i - 1]) {
            // Suppose rows 51 and 52 are the first pair found. The page from 52 starts between
            // them and the page from 12, covering 12 to 51, ends between them, so each cuts the
            // tie on a different edge.
            pages.push_back({static_cast<int>(i), 40});
            pages.push_back({static_cast<int>(i) - 40, 40});
            break;
        }
    }
    // Dates are in descending order, so the first 0 begins the undated run. Without one the index
    // equals the size and the next test fails. The 60 rows asked for beyond it keep the page from
    // undated + 20, which is 40 long, from reaching the end.
    size_t undated = std::find(dates.begin(), dates.end(), 0LL) - dates.begin();
    if (undated + 60 < dates.size()) {
        // Clamped before subtracting because size_t would wrap: a run from row 4 gives a start of
        // 0, one from row 200 gives 190 and a page that enters the run after ten dated rows.
        pages.push_back({static_cast<int>(std::max<size_t>(undated, 10) - 10), 40});
        pages.push_back({static_cast<int>(undated) + 20, 40});
        // A very short page lying wholly inside the run; for a run from row 200 it covers rows 205
        // to 207, where only the order among equal dates decides what is returned.
        pages.push_back({static_cast<int>(undated) + 5, 3});
    }
    return pages;
}

// The engine's result objects, each as its values in order.
std::vector<std::string> engine_rows(FileSearchDatabasePool& pool, const std::string& json) {
    // Member names are not compared, only values and their order. The separator is skipped while
    // the row is still empty, so the first member needs a value for the two sides to line up.
    std::vector<ptree> results;
    int type = 0;
    EXPECT_EQ(0, pool.execute_search(json, results, type)) << json;
    std::vector<std::string> out;
    for (const ptree& result : results) {
        std::string row;
        for (const ptree::value_type& member : result) {
            row += (row.empty() ? "" : "|") + member.second.data();
        }
        out.push_back(row);
    }
    return out;
}

// Names the first row where two answers part, rather than printing thousands.
::testing::AssertionResult same_rows(const std::vector<std::string>& expected, const std::vector<std::string>& got) {
    // The common part is compared before the lengths, so a row missing from the middle is reported
    // at the place where the answers part instead of only as a difference in size.
    for (size_t i = 0; i < std::min(expected.size(), got.size()); ++i) {
        if (expected[i] != got[i]) {
            return ::testing::AssertionFailure() << "row " << i << ": expected " << expected[i] << ", got " << got[i];
        }
    }
    if (expected.size() != got.size()) {
        return ::testing::AssertionFailure() << expected.size() << " rows expected, " << got.size() << " found";
    }
    return ::testing::AssertionSuccess();
}

// A generated library written through the stores, made harder for the order
// of the answers: many pictures share a date taken (bursts of three, and a
// ninth of them undated), some are copies of others, and some are added a
// second time, which stores their relation rows twice.
class FileSearchReferenceTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the stores are used.
        ASSERT_FALSE(HasFatalFailure());
        lumivex_sample::SampleLibrary library(3000, 20240101);
        std::vector<lumivex_sample::SamplePicture> pictures = library.pictures();
        for (size_t i = 0; i < pictures.size(); ++i) {
            // Of each nine pictures, the first is undated and the third and fourth take over the
            // second's date: pictures 10, 11 and 12 share the date of picture 10.
            if (i % 9 == 0) {
                pictures[i].date_taken = 0;
            } else if (i % 9 >= 2 && i % 9 <= 3) {
                // Depends on going upwards: the fourth copies from the third after that one has
                // already received the second's date.
                pictures[i].date_taken = pictures[i - 1].date_taken;
            }
        }
        std::string probe_codes;
        for (const lumivex_sample::SampleQuery& query : library.queries()) {
            // Were there several similarity queries, the last would be kept. Its text must contain
            // a "confidence" member, since substr throws when find reports no match.
            if (query.kind == "similarity") {
                // The request's members after "search_type", "start_index" and "total_count".
                similarity_tail = query.json.substr(query.json.find(",\"confidence\""));
                // Drops the closing brace, which request_json adds back; the query text must end
                // in that brace.
                similarity_tail.pop_back();
                // The probe's codes are kept so that the picture carrying the same ones gets its
                // vector stored even if the one-in-three choice would pass it over.
                probe_codes = base::util::convert_string_to_ptree(query.json).get<std::string>("lsh", "");
            }
        }
        std::vector<ptree> records;
        std::vector<ptree> again;
        std::vector<ptree> vectors;
        for (size_t i = 0; i < pictures.size(); ++i) {
            records.push_back(library.picture_record(pictures[i]));
            // Takes pictures 5, 16, 27 and so on for the second batch, using the identical record.
            if (i % 11 == 5) {
                again.push_back(records.back());
            }
            // A third of the vectors, the probe's among them, give the
            // similarity search enough to find.
            if (pictures[i].has_vector && (i % 3 == 0 || pictures[i].lsh == probe_codes)) {
                vectors.push_back(library.vector_record(pictures[i]));
            }
        }
        ASSERT_EQ(0, pools.files->batch_add_filelist_items(records));
        ASSERT_EQ(0, pools.places->batch_add_pic_poi_items(records));
        // Has to follow the first batch to be a repeat. It goes to the file list alone; the places
        // are written once.
        ASSERT_EQ(0, pools.files->batch_add_filelist_items(again));
        ASSERT_EQ(0, pools.tags->batch_add_tags_info_items(library.tag_records()));
        ASSERT_EQ(0, pools.remarks->batch_add_faceremark_items(library.face_remark_records()));
        ASSERT_EQ(0, pools.vectors->batch_add_vectordiff_items(vectors));
        // Picture 1 keeps its generated date and shares it with 2 and 3, so time ranges built
        // around this value meet real pictures and a tie.
        dated_picture = pictures[1].date_taken;
        close();

        // The reference file: a copy without the relation indexes, as the
        // earlier version of the store left its files.
        {
            RawDatabase source(main_path, SQLITE_OPEN_READONLY);
            RawDatabase copy(copy_dir.file("lumivex.db"));
            // The backup call takes the destination first and the source second. The step count of
            // -1 copies all pages at once, which is why SQLITE_DONE is expected straight away.
            sqlite3_backup* backup = sqlite3_backup_init(copy.handle(), "main", source.handle(), "main");
            ASSERT_NE(nullptr, backup);
            EXPECT_EQ(SQLITE_DONE, sqlite3_backup_step(backup, -1));
            EXPECT_EQ(SQLITE_OK, sqlite3_backup_finish(backup));
            // DROP INDEX without IF EXISTS fails when the name is unknown, so this also confirms
            // that the stores created both indexes.
            ASSERT_EQ(SQLITE_OK, copy.exec(std::string("DROP INDEX \"") + kRelationTagIndex + "\"; DROP INDEX \"" +
                                           kRelationFidIndex + "\";"));
        }
        RawDatabase check(main_path, SQLITE_OPEN_READONLY);
        // What the table is made to show: ties, undated pictures, relation rows stored twice.
        ASSERT_LT(300, std::stoi(check.value("SELECT count(*) FROM image_filelist WHERE date_taken = 0")));
        // Counts pictures, not dates: a burst of three adds 3. Undated pictures are excluded,
        // since they would form one large group of their own.
        ASSERT_LT(600, std::stoi(check.value("SELECT count(*) FROM image_filelist WHERE date_taken IN (SELECT "
                                             "date_taken FROM image_filelist WHERE date_taken > 0 GROUP BY date_taken "
                                             "HAVING count(*) > 1)")));
        // Counts pairs of picture and tag that occur more than once; without them the DISTINCT and
        // subquery forms of the SQL would go untested.
        ASSERT_LT(100, std::stoi(check.value("SELECT count(*) FROM (SELECT 1 FROM image_face_relation_tags GROUP BY "
                                             "fid, tag_id HAVING count(*) > 1)")));
        ASSERT_LT(30, std::stoi(check.value("SELECT count(*) FROM image_filelist WHERE lower(server_path) LIKE "
                                            "'/_ulv_.workspace/%'")));
    }

    // A member rather than a local of SetUp, because the test body opens the copied file again.
    TempDir copy_dir;
    // Starts with a comma and lacks the closing brace; stays empty when the library offers no
    // similarity query, which the test checks before use.
    std::string similarity_tail;
    long long dated_picture = 0;
};

}  // namespace

// For each search the complete reference answer is fetched first, then pages are derived from its
// size and ties, and each page is asked of the reference and the engines.
TEST_F(FileSearchReferenceTest, EverySearchAnswersAsTheSqlAsWrittenRowForRow) {
    const long long day = 86400;
    const long long d = dated_picture;
    // Entries are positional: label, type, time ranges, country, province, city, street, thing,
    // people. A new entry has to match at least one picture, as an empty full answer is accepted
    // for a single label only.
    const std::vector<Search> searches = {
        {"a time range", 1, {{d - 400 * day, d + 400 * day}}, {}, {}, {}, {}, {}, {}},
        {"an upper bound reaches the undated pictures", 1, {{0, d}}, {}, {}, {}, {}, {}, {}},
        {"a lower bound and a second range", 1, {{d, 0}, {d - 900 * day, d - 700 * day}}, {}, {}, {}, {}, {}, {}},
        {"a city", 1, {}, {}, {}, {"Paris"}, {}, {}, {}},
        {"countries and a province", 1, {}, {"Japan", "Ireland"}, {"Bavaria"}, {}, {}, {}, {}},
        {"a street word reaches places of interest", 1, {}, {}, {}, {}, {"Tower"}, {}, {}},
        {"a street word with a quote", 1, {}, {}, {}, {}, {"Fisherman's", "O'Connell"}, {}, {}},
        {"a thing", 1, {}, {}, {}, {}, {}, {"cat"}, {}},
        {"two things", 1, {}, {}, {}, {}, {}, {"dog", "sunset"}, {}},
        {"a word in many tags", 1, {}, {}, {}, {}, {}, {"e"}, {}},
        {"the screenshot tag as a thing", 1, {}, {}, {}, {}, {}, {"screenshot"}, {}},
        {"a thing nothing carries", 1, {}, {}, {}, {}, {}, {"zebra"}, {}},
        {"a remark name", 1, {}, {}, {}, {}, {}, {}, {"Dad"}},
        {"a relation", 1, {}, {}, {}, {}, {}, {}, {"friend"}},
        {"a remark with a quote", 1, {}, {}, {}, {}, {}, {}, {"Liam O'Neill"}},
        {"a people tag and a remark", 1, {}, {}, {}, {}, {}, {}, {"Alice", "Grandma"}},
        {"people with things", 1, {}, {}, {}, {}, {}, {"beach"}, {"Bob"}},
        {"people with things, two words each", 1, {}, {}, {}, {}, {}, {"food", "snow"}, {"Mom", "Chen"}},
        {"a place with things: pictures without a place pass", 1, {}, {}, {}, {"Paris"}, {}, {"cat"}, {}},
        {"a time range with people", 1, {{d - 2000 * day, d + 2000 * day}}, {}, {}, {}, {}, {}, {"Lily"}},
        {"every clause at once", 1, {{0, d + 3000 * day}}, {"France"}, {}, {}, {"Rue"}, {"flower"}, {"Dad"}},
        {"the screenshot count", 3, {}, {}, {}, {}, {}, {}, {}},
        {"the screenshot list", 4, {}, {}, {}, {}, {}, {}, {}},
        {"a similarity search", 2, {}, {}, {}, {}, {}, {}, {}},
    };
    ASSERT_FALSE(similarity_tail.empty());
    // The extra parentheses make this an object; without them the line would declare a function
    // taking a function.
    FileSearchDatabasePool engine((base::database::DatabaseKeyProvider()));
    ASSERT_EQ(0, engine.initialize(main_path.c_str()));
    // The same engine on the file without the relation indexes.
    FileSearchDatabasePool unindexed((base::database::DatabaseKeyProvider()));
    ASSERT_EQ(0, unindexed.initialize(copy_dir.file("lumivex.db").c_str()));
    // The reference reads the file without the relation indexes, so the engine on the indexed file
    // has to reproduce the order of ties that SQLite gives without them.
    RawDatabase reference(copy_dir.file("lumivex.db"), SQLITE_OPEN_READONLY);
    VectorSearchDatabase vectors;
    ASSERT_EQ(0, vectors.initialize(vector_path.c_str(), nullptr, 0));

    for (const Search& search : searches) {
        SCOPED_TRACE(search.what);
        // Filled for type 2 only, by asking the vector database directly. The reference thus
        // starts from that database's ids, and the comparison covers filtering, order and paging
        // rather than the scoring itself.
        std::vector<long long> similar;
        if (search.type == 2) {
            ptree request = base::util::convert_string_to_ptree(request_json(search, {0, 100}, similarity_tail));
            ASSERT_EQ(0, vectors.execute_search(request, similar));
            ASSERT_LT(3u, similar.size());
        }
        size_t sql_rows = 0;
        // The length is chosen to exceed the table, so one page holds the complete answer.
        const Page everything = {0, 1000000};
        const std::vector<std::string> all =
            reference_rows(reference.handle(), reference_sql(search, everything, similar), search.type, &sql_rows);
        // Guards against two empty answers agreeing with each other. The label is wrapped in
        // std::string so that text is compared, not pointers.
        if (std::string(search.what) != "a thing nothing carries") {
            EXPECT_FALSE(all.empty());
        }
        // Workspace rows are included, because the page's start counts positions in the SQL's
        // answer before they are dropped.
        const int n = static_cast<int>(sql_rows);
        // For n = 200 the last two pages are {93, 40} in the middle and {170, 100}, which runs
        // past the end. std::max holds the start at 0 for short answers such as the single row of
        // the screenshot count.
        std::vector<Page> pages = {everything, {0, 100}, {std::max(n / 2 - 7, 0), 40}, {std::max(n - 30, 0), 100}};
        // reference_dates needs a fid per row, which the totals of type 3 lack, so tie pages are
        // made for clause searches only.
        if (search.type == 1) {
            const std::vector<Page> ties =
                pages_across_ties(reference_dates(reference.handle(), reference_sql(search, everything, similar)));
            pages.insert(pages.end(), ties.begin(), ties.end());
        }
        for (const Page& page : pages) {
            std::string json = request_json(search, page, similarity_tail);
            SCOPED_TRACE(json.substr(0, 200));
            // The full answer is reused instead of being queried again; it is recognised by its
            // length, which no other page has.
            const std::vector<std::string> expected =
                page.total_count == everything.total_count
                    ? all
                    : reference_rows(reference.handle(), reference_sql(search, page, similar), search.type);
            EXPECT_TRUE(same_rows(expected, engine_rows(engine, json)));
            // Only the main database was copied to the second directory, without a vector file
            // beside it, so the similarity search is not asked there.
            if (search.type != 2) {
                EXPECT_TRUE(same_rows(expected, engine_rows(unindexed, json)));
            }
        }
    }
    vectors.close();
    unindexed.close();
    engine.close();
}

}  // namespace quendra::drovik::lumivex::test
