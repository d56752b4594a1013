/*
 * Runs JSON search requests against a small fixture library and compares the pictures found, their
 * order, the reported search type and the return code. Clause, similarity and screenshot searches
 * go through the pool opened in SetUp, while malformed and oversized requests go to a store
 * directly. Tables of cases carry a label for the failure trace, a request and what it should
 * give. Tests that need odd rows write them over their own SQLite connection before they search.
 */
#include <sqlite3.h>

#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "base/util.h"
#include "search/file_search_database.h"
#include "search/file_search_database_pool.h"
#include "search_test_library.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

using boost::property_tree::ptree;

namespace {

// The date_taken of the fixture's pictures of day `n`.
std::string at(int n) { return std::to_string(fixture_day(n) + 3600); }

// The pebble pictures from the `first`-th newest on, at most `count` of them.
std::vector<long long> pebbles(int first, int count) {
    std::vector<long long> fids;
    for (int i = first; i < first + count && i < kPebblePictures; ++i) {
        // The highest fid comes first. With 150 pictures, first 140 and count 100, the loop ends
        // after 10, having run from kFirstPebbleFid + 9 down to kFirstPebbleFid.
        fids.push_back(kFirstPebbleFid + kPebblePictures - 1 - i);
    }
    return fids;
}

std::string all_rows(sqlite3* db, const char* sql) {
    std::string out;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        // A marker in place of the rows, so a table dropped between two snapshots makes them
        // differ.
        return "<prepare failed>";
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            out += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
            out += '|';
        }
        out += '\n';
    }
    sqlite3_finalize(statement);
    return out;
}

// Every table of lumivex.db with its rows, to show that a search changed nothing.
std::string snapshot(const std::string& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    std::string out = all_rows(db, "SELECT name, sql FROM sqlite_master ORDER BY name");
    for (const char* table : {"image_filelist", "image_poi_info", "image_face_relation_tags", "tags_info",
                              "face_remark"}) {
        // A fixed order is needed, as SQLite promises none without ORDER BY and equal tables could
        // read differently.
        out += all_rows(db, (std::string("SELECT * FROM ") + table + " ORDER BY rowid").c_str());
    }
    sqlite3_close(db);
    return out;
}

class FileSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture.install();
        write_fixture_library(dir.dir());
        ASSERT_FALSE(HasFatalFailure());
        path = dir.file("lumivex.db");
        ASSERT_EQ(0, pool.initialize(path.c_str()));
    }
    // Runs even when SetUp stopped at a failed assertion, so the pool may never have been opened
    // here.
    void TearDown() override { pool.close(); }

    std::vector<ptree> search(const std::string& query, int expected_code = 0, int* type = nullptr) {
        std::vector<ptree> results;
        int search_type = -2;
        EXPECT_EQ(expected_code, pool.execute_search(query, results, search_type)) << query;
        if (type != nullptr) {
            *type = search_type;
        }
        return results;
    }

    QueuesRunning queues;
    LogCapture capture;
    TempDir dir;
    std::string path;
    FileSearchDatabasePool pool{base::database::DatabaseKeyProvider()};
};

// The fids are compared as a sequence, so each case checks the order of the results and not just
// which pictures are found.
struct QueryCase {
    const char* what;
    std::string query;
    std::vector<long long> fids;
};

}  // namespace

// The kinds of clause combine differently. Words of one list are alternatives, and so are people
// and things: Alice finds 29, 6 and 2, beach adds 14 and 7, and fid 2 stays although it is no
// beach picture. Time and place narrow the result instead. Paris with cat drops fid 3, a cat with
// a place elsewhere, but keeps 28, 26 and 4, which have no place to test.
TEST_F(FileSearchTest, ClauseSearchesFindTheExpectedPicturesInDateOrder) {
    // Time ranges are alternatives too, and one without a usable bound is dropped; if it matched
    // everything, the whole library would come back. Bounds of 0, -1 or 4294967296 do not count.
    // Paging takes rows before workspace files are left out. Of the cat rows, 0 to 3 hold 28, 26
    // and two workspace files, and row 4 is fid 4, so four rows from 0 give {28, 26} and two rows
    // from 3 give {4}.
    const std::vector<QueryCase> cases = {
        {"a thing", R"({"thing":["cat"]})", {28, 26, 4, 16, 3, 1}},
        {"upper bound only", R"({"time":[{"to":)" + at(50) + "}]}", {3, 13, 19, 1}},
        {"lower bound only", R"({"time":[{"from":)" + at(600) + "}]}", {22, 21, 20}},
        {"both bounds", R"({"time":[{"from":)" + at(160) + R"(,"to":)" + at(175) + "}]}", {17, 16, 15}},
        {"an element with neither bound between two valid ones",
         R"({"time":[{"from":)" + at(600) + R"(},{"from":0,"to":0},{},{"to":)" + at(20) + "}]}",
         {22, 21, 20, 19, 1}},
        {"a negative lower bound does not count", R"({"time":[{"from":-1,"to":)" + at(20) + "}]}", {19, 1}},
        {"a bound beyond 32 bits does not count",
         R"({"time":[{"from":)" + at(600) + R"(,"to":4294967296}]})", {22, 21, 20}},
        {"a city", R"({"site":{"Country":[],"Province":[],"City":["Paris"],"Street":[]}})", {18, 2, 16, 8, 1}},
        {"a country or a city", R"({"site":{"Country":["Japan"],"City":["Dublin"]}})", {29, 15, 5, 7, 3, 13}},
        {"a street word reaches places of interest", R"({"site":{"Street":["Tower"]}})", {2, 3}},
        {"a street word matches streets too", R"({"site":{"Street":["Rivoli"]}})", {18, 2, 16, 8, 1}},
        {"the latitude rule: with things, pictures without a place pass the place test",
         R"({"site":{"City":["Paris"]},"thing":["cat"]})", {28, 26, 4, 16, 1}},
        {"people match people tags", R"({"people":["Alice"]})", {29, 6, 2}},
        {"people match remark names", R"({"people":["Grandma"]})", {17, 5}},
        {"people match relations", R"({"people":["family"]})", {30, 17, 5, 8}},
        {"people match a tag and a remark of the same person", R"({"people":["Carol"]})", {30, 8}},
        {"people together with things", R"({"people":["Alice"],"thing":["beach"]})", {29, 6, 2, 14, 7}},
        {"a time range with a thing", R"({"time":[{"to":)" + at(100) + R"(}],"thing":["cat"]})", {3, 1}},
        {"two words of one list", R"({"thing":["dog","beach"]})", {29, 6, 14, 7, 13}},
        {"paging", R"({"thing":["cat"],"start_index":3,"total_count":2})", {4}},
        {"workspace files in any case leave a short page", R"({"thing":["cat"],"total_count":4})", {28, 26}},
        {"without a page size a page holds 100", R"({"thing":["pebble"]})", pebbles(0, 100)},
        {"the default page from start 140 holds the last 10", R"({"thing":["pebble"],"start_index":140})", pebbles(140, 100)},
        {"nothing to search", R"({"search_type":1,"thing":[""],"people":[],"site":{"City":[]}})", {}},
        {"no clause at all", R"({"start_index":0})", {}},
        {"words that are not texts", R"({"thing":[{"name":"cat"},["cat"]],"people":"Alice"})", {}},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.what);
        int type = 0;
        // A request without a usable clause also succeeds, with no rows instead of the whole
        // library.
        std::vector<ptree> results = search(c.query, 0, &type);
        EXPECT_EQ(c.fids, result_fids(results)) << c.query;
    }
}

TEST_F(FileSearchTest, HostileWordsMatchLiterallyAndChangeNothing) {
    // A word that ran as SQL could change rows and still give the expected fids; only a second
    // snapshot would show it.
    std::string before = snapshot(path);
    // Wildcards must count as plain characters: as a LIKE pattern a lone % would match every name,
    // yet it finds nothing here. Quotes stay part of the word, so O'Brien is found and the text
    // after a quote does not become a condition or a statement.
    const std::vector<QueryCase> cases = {
        {"a quote", R"({"site":{"Street":["O'Brien"]}})", {5}},
        {"a quote closing the SQL text", R"({"thing":["x') OR 1=1 --"]})", {}},
        {"a statement of its own", R"({"thing":["'; DROP TABLE image_filelist;--"]})", {}},
        {"a percent sign", R"({"thing":["50%"]})", {9}},
        {"an underscore", R"({"thing":["a_b"]})", {11}},
        {"only a percent sign", R"({"people":["%"]})", {}},
        {"the escape character", R"({"site":{"City":["\\"]}})", {}},
        {"a double quote", R"({"site":{"Country":["\"France"]}})", {}},
        {"a place word in a face-remark word list", R"({"people":["') OR ('1'='1"]})", {}},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.fids, result_fids(search(c.query))) << c.query;
    }
    EXPECT_EQ(before, snapshot(path));
}

TEST_F(FileSearchTest, ResultObjectsCarryTheRowsColumns) {
    std::vector<ptree> results = search(R"({"people":["Grandma"]})");
    ASSERT_EQ(2u, results.size());
    // Numbers come out in quotes, as a property tree holds only text, and each slash is escaped.
    // Both times build on day 175 plus 3600 seconds, with 120 more for the server and 30 for the
    // local one.
    EXPECT_EQ(
        "{\"server_path\":\"\\/Photos\\/2021\\/IMG_0017.jpg\",\"server_filename\":\"IMG_0017.jpg\",\"category\":\"3\","
        "\"md5\":\"md5-17\",\"size\":\"3700000\",\"server_mtime\":\"" +
            std::to_string(fixture_day(175) + 3600 + 120) + "\",\"local_mtime\":\"" +
            std::to_string(fixture_day(175) + 3600 + 30) + "\",\"fid\":\"17\",\"is_dir\":\"0\"}",
        base::util::convert_ptree_to_string(results[0]));
}

TEST_F(FileSearchTest, EveryRowIsReadIntoFreshValues) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    // Fid 16 sits at index 3, between fids 4 and 3. A value carried over from the row before would
    // show there as md5-4 in place of the empty text that NULL gives.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "UPDATE image_filelist SET file_md5 = NULL, file_name = NULL WHERE fid = 16",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(db);
    std::vector<ptree> results = search(R"({"thing":["cat"]})");
    ASSERT_EQ((std::vector<long long>{28, 26, 4, 16, 3, 1}), result_fids(results));
    EXPECT_EQ("md5-4", results[2].get<std::string>("md5"));
    EXPECT_EQ("", results[3].get<std::string>("md5"));
    EXPECT_EQ("", results[3].get<std::string>("server_filename"));
    EXPECT_EQ("md5-3", results[4].get<std::string>("md5"));
}

// The answer text is written from the rows without result objects; it must
// be the text the objects give, byte for byte, for every kind of search and
// for texts that need escapes or are not valid UTF-8.
TEST_F(FileSearchTest, AnswerTextIsTheResultObjectsWrittenAsJson) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    // The odd texts go to rows that the cases below read: fids 4 and 16 are cats and 21 is a
    // screenshot. Among them are a quote, a backslash, a tab, a control character, a byte that is
    // not valid UTF-8 and a NULL.
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(db,
                           "UPDATE image_filelist SET server_path = '/Photos/\"q\" \\ ' || char(9) || x'ff', "
                           "file_name = 'a/b' || char(1), file_md5 = NULL WHERE fid = 16;"
                           "UPDATE image_filelist SET file_name = x'e5bca0e4b889' WHERE fid IN (4, 21)",
                           nullptr, nullptr, nullptr));
    sqlite3_close(db);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a clause search", R"({"thing":["cat"]})"},
        {"a page inside the rows", R"({"thing":["cat"],"start_index":3,"total_count":2})"},
        {"a page of many pictures of one date", R"({"thing":["pebble"],"start_index":140})"},
        {"the screenshot count", R"({"search_type":3})"},
        {"the screenshot list with dates", R"({"search_type":4})"},
        {"a similarity search",
         R"({"search_type":2,"confidence":0.7,"hitcount":1,"lsh":"c1#c2#c3","vector":[1,0,0,0]})"},
        {"no rows", R"({"start_index":0})"},
        {"a request that fails", "not json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<ptree> results;
        int object_type = -2;
        const int object_code = pool.execute_search(c.second, results, object_type);
        // Preset so that a text form that returned early without writing its outputs would be
        // noticed, also where the result is an empty list.
        std::string text = "unset";
        int text_type = -2;
        EXPECT_EQ(object_code, pool.execute_search(c.second, text, text_type));
        EXPECT_EQ(object_type, text_type);
        EXPECT_EQ(base::util::convert_vector_ptree_to_string(results), text);
    }
}

TEST_F(FileSearchTest, ScreenshotCountIgnoresPagingAndCountsEachPictureOnce) {
    // Paging would leave nothing here, as a start of 5 lies beyond the single row of totals.
    // Counting tag rows would take fid 21 twice, and summing distinct sizes would lose fid 22.
    int type = 0;
    std::vector<ptree> results = search(R"({"search_type":3,"start_index":5,"total_count":1})", 0, &type);
    EXPECT_EQ(3, type);
    // 20, 21 (tagged twice), 22 (the same size as 20) and 23 in the workspace.
    EXPECT_EQ("[{\"total_cnt\":\"4\",\"total_size\":\"8000\"}]", base::util::convert_vector_ptree_to_string(results));
}

TEST_F(FileSearchTest, ScreenshotListIsPagedWithDates) {
    int type = 0;
    std::vector<ptree> results = search(R"({"search_type":4})", 0, &type);
    EXPECT_EQ(4, type);
    ASSERT_EQ((std::vector<long long>{22, 21, 20}), result_fids(results));
    EXPECT_EQ(fixture_day(620) + 3600, results[0].get<long long>("date_taken"));
    EXPECT_EQ("0", results[0].get<std::string>("is_dir"));
    // The workspace screenshot takes the first place of the page and is left out.
    EXPECT_EQ((std::vector<long long>{22}), result_fids(search(R"({"search_type":4,"start_index":0,"total_count":2})")));
    // The rows are 23, 22, 21 and 20, counted from 0 before 23 is left out. Two rows from 0
    // therefore give only 22, and five from 2 give 21 and 20, where the list ends.
    EXPECT_EQ((std::vector<long long>{21, 20}),
              result_fids(search(R"({"search_type":4,"start_index":2,"total_count":5})")));
}

TEST_F(FileSearchTest, SimilaritySearchReadsTheMatchingPicturesInDateOrder) {
    // The score must be above the confidence, not equal to it: fid 3 scores 0.75, so it fails at
    // 0.75 and passes at 0.7499. It shares only one code with the request, so a hitcount of 2
    // drops it too. In "##c3#" the single code c3 is left.
    const std::vector<QueryCase> cases = {
        // 3 scores exactly the confidence; 24 is in the workspace and 27 a video.
        {"a row at exactly the confidence is left out",
         R"({"search_type":2,"confidence":0.75,"hitcount":1,"lsh":"c1#c2#c3","vector":[1,0,0,0]})", {2, 1}},
        {"just below it, the row is kept",
         R"({"search_type":2,"confidence":0.7499,"hitcount":1,"lsh":"c1#c2#c3","vector":[1,0,0,0]})", {2, 3, 1}},
        {"rows sharing fewer codes than hitcount score nothing",
         R"({"search_type":2,"confidence":0.7,"hitcount":2,"lsh":"c1#c2#c3","vector":[1,0,0,0]})", {2, 1}},
        // In date order the page is 24 (workspace, left out), 2, 3, 1.
        {"paging applies to the pictures found",
         R"({"search_type":2,"confidence":0.7,"hitcount":1,"lsh":"c1#c2#c3","vector":[1,0,0,0],)"
         R"("start_index":2,"total_count":1})", {3}},
        {"empty codes are dropped", R"({"search_type":2,"confidence":0.9,"hitcount":1,"lsh":"##c3#","vector":[1,0,0,0]})",
         {1}},
        {"no confidence: no search", R"({"search_type":2,"hitcount":1,"lsh":"c1","vector":[1,0,0,0]})", {}},
        {"hitcount 0: no search", R"({"search_type":2,"confidence":0.1,"hitcount":0,"lsh":"c1","vector":[1,0,0,0]})",
         {}},
        {"no codes: no search", R"({"search_type":2,"confidence":0.1,"hitcount":1,"lsh":"###","vector":[1,0,0,0]})", {}},
        {"no vector: no search", R"({"search_type":2,"confidence":0.1,"hitcount":1,"lsh":"c1"})", {}},
        {"no candidate", R"({"search_type":2,"confidence":0.1,"hitcount":1,"lsh":"zz","vector":[1,0,0,0]})", {}},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.what);
        int type = 0;
        // A request that lacks a part the search needs still gives code 0 and type 2, with no
        // rows.
        EXPECT_EQ(c.fids, result_fids(search(c.query, 0, &type))) << c.query;
        EXPECT_EQ(2, type);
    }
}

TEST_F(FileSearchTest, MalformedRequestsFail) {
    // Goes to a store directly, since the pool answers 3 for a failed request such as {} where the
    // store gives 1.
    FileSearchDatabase store;
    ASSERT_EQ(0, store.initialize(path.c_str(), nullptr, 0));
    // The number is the type reported. It stays -1 when the text, the paging or the search_type
    // itself does not read, and is the requested type when a time bound, the confidence or the
    // hitcount fails. An empty object and an empty array both read as an empty tree and fail,
    // unlike a request that has a member but no clause.
    const std::vector<std::pair<std::string, int>> cases = {
        {"", -1},
        {"{}", -1},
        {"[]", -1},
        {"not json", -1},
        {R"({"search_type":)", -1},
        {R"({"start_index":"first"})", -1},
        {R"({"total_count":1e99})", -1},
        {R"({"search_type":"two"})", -1},
        {R"({"search_type":1,"time":[{"from":"yesterday"}]})", 1},
        {R"({"search_type":1,"time":[{"from":1.5}]})", 1},
        {R"({"search_type":1,"time":[{"to":true}]})", 1},
        {R"({"search_type":2,"confidence":"high","hitcount":1,"lsh":"c1","vector":[1]})", 2},
        {R"({"search_type":2,"confidence":0.5,"hitcount":"many","lsh":"c1","vector":[1]})", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<ptree> results;
        int type = 99;
        EXPECT_EQ(1, store.execute_search(c.first, results, type));
        EXPECT_EQ(c.second, type);
        EXPECT_TRUE(results.empty());
    }
    EXPECT_EQ(0, store.close());
    EXPECT_TRUE(capture.wait_for("FileSearchDatabase::get_time_search_sql"));
    EXPECT_TRUE(capture.wait_for("ASSERT FAIL @ "));
}

namespace {

// `count` JSON strings made from `word` and their number, joined by ",".
std::string word_list(const std::string& word, int count) {
    // word_list("p", 2) gives "p0","p1" without brackets, so a caller can add words of its own.
    std::string list;
    for (int i = 0; i < count; ++i) {
        list += (i > 0 ? ",\"" : "\"") + word + std::to_string(i) + "\"";
    }
    return list;
}

std::string time_ranges(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        // Starts at 1000, since a bound of 0 would not count and the range would be dropped.
        list += (i > 0 ? "," : "") + std::string(R"({"from":)") + std::to_string(1000 + i) + "}";
    }
    return list;
}

std::string codes(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        // Two # before each code put empty codes between the real ones: codes(2) gives ##c0##c1,
        // which must count as 2.
        list += "##c" + std::to_string(i);
    }
    return list;
}

// A clause search padded with an unread member to exactly `size` bytes.
std::string query_of_size(size_t size, char pad) {
    std::string head = R"({"search_type":1,"thing":["cat"],"pad":")";
    // The 2 stands for the closing quote and brace. The head has 40 bytes, so a size of 1048576
    // takes 1048534 of padding. A size below 42 would make the subtraction wrap around.
    return head + std::string(size - head.size() - 2, pad) + "\"}";
}

}  // namespace

// Up to the limits a request is searched; one word, range, code or byte more
// and it is refused before any SQL runs, with a line that gives the sizes.
TEST_F(FileSearchTest, RequestsOverTheLimitsAreRefusedWithTheirSizes) {
    FileSearchDatabase store;
    ASSERT_EQ(0, store.initialize(path.c_str(), nullptr, 0));
    // SQLite's own limit on the depth of an expression (1,000, sub-selects
    // included) refuses OR chains of about that length at prepare; such a
    // row checks only that the limit here let it through.
    const int kPrepareDecides = -100;
    // Four lists of 250 make 1,000 words, as the limit is on the sum over the lists. The last list
    // is left open so that a case can close it or add one word more.
    const std::string four_lists = R"("people":[)" + word_list("p", 250) + R"(],"thing":[)" + word_list("t", 250) +
                                   R"(],"site":{"City":[)" + word_list("c", 250) + R"(],"Street":[)" +
                                   word_list("s", 250);
    // The type shows how far a request got. One over the word limit has been read, so a
    // search_type of 1 is reported; one over the byte limit is refused before that and gives -1
    // although its text says 1.
    const struct {
        const char* what;
        std::string query;
        int code;
        int type;
        const char* refusal;
    } cases[] = {
        {"1,000 words", "{" + four_lists + "]}}", kPrepareDecides, -1, nullptr},
        {"1,001 words", "{" + four_lists + R"(,"s+"]}})", 1, -1,
         "request refused: 1001 words, 0 time ranges, 0 codes (at most 1000 each)"},
        {"empty strings are no words", "{" + four_lists + R"(,"",""]}})", kPrepareDecides, -1, nullptr},
        {"1,001 words in one list", R"({"search_type":1,"thing":[)" + word_list("w", 1001) + "]}", 1, 1,
         "request refused: 1001 words"},
        {"1,000 time ranges", R"({"search_type":1,"time":[)" + time_ranges(1000) + "]}", kPrepareDecides, 1, nullptr},
        {"1,001 time ranges", R"({"search_type":1,"time":[)" + time_ranges(1001) + "]}", 1, 1,
         "request refused: 0 words, 1001 time ranges, 0 codes"},
        {"1,000 similarity codes (empty ones do not count)",
         R"({"search_type":2,"confidence":0.5,"hitcount":1,"vector":[1,0,0,0],"lsh":")" + codes(1000) + "#\"}", 0, 2,
         nullptr},
        {"1,001 similarity codes",
         R"({"search_type":2,"confidence":0.5,"hitcount":1,"vector":[1,0,0,0],"lsh":")" + codes(1001) + "\"}", 1, 2,
         "request refused: 0 words, 0 time ranges, 1001 codes"},
        {"1 MiB of text", query_of_size(1024 * 1024, 'p'), 0, 1, nullptr},
        {"one byte more", query_of_size(1024 * 1024 + 1, 'q'), 1, -1,
         "query of 1048577 bytes refused (at most 1048576)"},
        {"10 MB of text", query_of_size(10 * 1000 * 1000, 'q'), 1, -1, "query of 10000000 bytes refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must see its own log lines only, or a refusal from the case before would
        // answer for this one.
        capture.clear();
        std::vector<ptree> results;
        int type = 99;
        int code = store.execute_search(c.query, results, type);
        if (c.code != kPrepareDecides) {
            EXPECT_EQ(c.code, code);
        }
        EXPECT_EQ(c.type, type);
        // A missing line proves nothing while lines may still be queued, so the worker queue is
        // emptied before the log is read.
        ASSERT_TRUE(drain_queue(Queue::worker));
        if (c.refusal != nullptr) {
            EXPECT_TRUE(results.empty());
            EXPECT_TRUE(capture.contains(c.refusal));
        } else {
            EXPECT_FALSE(capture.contains(" refused"));
        }
        // A text refused for its size is not logged at all.
        EXPECT_FALSE(capture.contains("qqqqqqqq"));
    }
    // The largest text allowed finds the same pictures as the plain cat search, so it is really
    // searched and not just let through.
    EXPECT_EQ((std::vector<long long>{28, 26, 4, 16, 3, 1}), result_fids(search(query_of_size(1024 * 1024, 'p'))));
    EXPECT_EQ(0, store.close());
}

}  // namespace quendra::drovik::lumivex::test
