/*
 * Judges a synced data folder by reading its two SQLite files directly. The ExpectedLibrary
 * constructor generates the library from a count and a seed and has it written to a temporary
 * reference folder; differences() compares sorted rows of the two folders, sync_finished() looks
 * at cursor rows alone, and invariant_violations() holds stored cursors against the rows they
 * cover. Problems come back as lines of text, none meaning no problem found, so the calling test
 * chooses how to fail. Folder names are joined to file names as they are and must end with a
 * slash. The request log functions work on parsed lines and open no file.
 */
#include "synced_library.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "sample_library_writer.h"
#include "support/raw_database.h"

namespace quendra::drovik::lumivex::test {

namespace {

// Values of the name column in sync_cursor. The first three rows are looked up in lumivex.db, the
// vector one in picvector.db.
const char kPictureCursor[] = "lumi_vex_sync_info";
const char kTagsCursor[] = "lumi_vex_tags_info";
const char kPeopleCursor[] = "cloud_face_remark_info";
const char kVectorCursor[] = "cloud_vector_sync_info";

// Asked before a database is opened, because a poll or a kill can come before the component has
// created its files.
bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// With rows, a record stored twice makes the sorted lists differ. With distinct_rows SQLite drops
// the repeats first, so a duplicate goes unnoticed.
enum class Compare { rows, distinct_rows };

struct TableCheck {
    const char* file;
    const char* table;
    Compare compare;
};

// Each table the sync fills. The places and the picture-to-tag relations are
// written again with a picture that is added again, so they count as sets.
const TableCheck kTables[] = {
    {"lumivex.db", "image_filelist", Compare::rows},
    {"lumivex.db", "image_face_relation_tags", Compare::distinct_rows},
    {"lumivex.db", "image_poi_info", Compare::distinct_rows},
    {"lumivex.db", "tags_info", Compare::rows},
    {"lumivex.db", "face_remark", Compare::rows},
    {"picvector.db", "image_vector", Compare::rows},
    // The full-text table's own rows: its tokenizer is the library's, so
    // the plain API reads the stored columns from its content table.
    {"picvector.db", "lsh_code_table_content", Compare::rows},
};

// Gives a table as sorted lines of text. The table name goes into the SQL unquoted, so it must be
// a plain identifier such as those in kTables.
std::vector<std::string> sorted_rows(const std::string& path, const std::string& table, Compare compare) {
    RawDatabase db(path, SQLITE_OPEN_READONLY);
    std::vector<std::string> rows =
        db.rows(std::string(compare == Compare::rows ? "SELECT * FROM " : "SELECT DISTINCT * FROM ") + table);
    // SQL promises no order without ORDER BY, and both the comparison and std::set_difference need
    // the two sides sorted alike.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// An empty answer becomes -1, which cannot be mistaken for a real count of 0 and equals no
// expected size.
long long count_of(const RawDatabase& db, const std::string& sql) {
    const std::string value = db.value(sql);
    return value.empty() ? -1 : std::atoll(value.c_str());
}

// The defaults stand for a missing row; present tells that case from a stored row whose cursor is
// empty.
struct CursorRow {
    bool present = false;
    std::string cursor;
    long long sync_count = 0;
    long long cycle = 0;
};

// Takes the first matching row and splits its text at the first two bars, so the cursor itself
// must hold no '|'. "abc|7|50" has bars at 3 and 5 and gives cursor "abc", sync_count 7 and cycle
// 50.
CursorRow cursor_row(const RawDatabase& db, const std::string& name) {
    CursorRow row;
    const std::vector<std::string> rows =
        db.rows("SELECT cursor, sync_count, null_cursor_cycle FROM sync_cursor WHERE name = '" + name + "'");
    if (rows.empty()) {
        return row;
    }
    const std::string& line = rows.front();
    const size_t a = line.find('|');
    const size_t b = line.find('|', a + 1);
    row.present = true;
    row.cursor = line.substr(0, a);
    row.sync_count = std::atoll(line.substr(a + 1, b - a - 1).c_str());
    row.cycle = std::atoll(line.substr(b + 1).c_str());
    return row;
}

// A row as far as a message needs it: vectors are long.
std::string shown_row(const std::string& row) { return row.size() <= 160 ? row : row.substr(0, 160) + "..."; }

// Both lists must be sorted. Repeats are counted: with A, A, B stored and A, B wanted, the text
// says 3 rows, 2 expected, 0 missing, 1 extra, and shows A as the first extra.
std::string describe_difference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    std::vector<std::string> missing, extra;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
    std::string text = std::to_string(got.size()) + " rows, " + std::to_string(want.size()) + " expected; " +
                       std::to_string(missing.size()) + " missing, " + std::to_string(extra.size()) + " extra";
    if (!missing.empty()) {
        text += "; first missing: " + shown_row(missing.front());
    }
    if (!extra.empty()) {
        text += "; first extra: " + shown_row(extra.front());
    }
    return text;
}

}  // namespace

// The vectors flag does not change the reference folder; it is kept for differences() and
// complete(), which decide from it what to expect of the vector file.
ExpectedLibrary::ExpectedLibrary(int count, uint32_t seed, bool vectors)
    : _library(count, seed), _codec(count, seed), _seed(seed), _sync_vectors(vectors) {
    // The order matters: a vector cursor's position is later used as an index into this list, so
    // it must follow the library's picture order with the pictures lacking a vector left out.
    for (const lumivex_sample::SamplePicture& picture : _library.pictures()) {
        if (picture.has_vector) {
            _vector_fids.push_back(picture.fid);
        }
    }
    // A constructor cannot use the ASSERT macros, which return from the function. A failed write
    // therefore marks the test as failed and the object is still built.
    std::string error;
    EXPECT_EQ(0, lumivex_sample::write_sample_library(_library, _reference.dir(), &error)) << error;
}

// Opens the files read-only and without looking whether they exist, so call it once a sync has
// created them. The tables are compared first, then the cursor rows, and one failing part does not
// hide the others.
std::vector<std::string> ExpectedLibrary::differences(const std::string& data_dir) const {
    std::vector<std::string> problems;
    for (const TableCheck& check : kTables) {
        const bool vector_table = std::string(check.file) == "picvector.db";
        // With vector sync off the wanted list is empty, so a single stored vector row is reported
        // as extra.
        std::vector<std::string> want =
            vector_table && !_sync_vectors ? std::vector<std::string>()
                                           : sorted_rows(_reference.dir() + check.file, check.table, check.compare);
        std::vector<std::string> got = sorted_rows(data_dir + check.file, check.table, check.compare);
        if (got != want) {
            problems.push_back(std::string(check.table) + ": " + describe_difference(got, want));
        }
    }
    RawDatabase vectors(data_dir + "picvector.db", SQLITE_OPEN_READONLY);

    // A completed sync: the last cursor of each listing, the completed syncs
    // (every refresh after the first finds nothing new but counts) within
    // the stored row's cycle of 50; tags and people keep the time of their
    // last fetch and start from "null" again every time.
    RawDatabase main_file(data_dir + "lumivex.db", SQLITE_OPEN_READONLY);
    const CursorRow pictures = cursor_row(main_file, kPictureCursor);
    // The final cursor encodes the number of items listed, so 400 pictures give position 400. The
    // local variables pictures and vectors hide the methods of the same names, hence this-> here
    // and below.
    const std::string last_picture_cursor = _codec.encode(lumivex_cloud::Listing::pictures, this->pictures());
    if (!pictures.present || pictures.cursor != last_picture_cursor || pictures.sync_count < 1 ||
        pictures.sync_count > 50 || pictures.cycle != 50) {
        problems.push_back("picture cursor row: " + pictures.cursor + "|" + std::to_string(pictures.sync_count) + "|" +
                           std::to_string(pictures.cycle) + ", expected " + last_picture_cursor + "|1..50|50");
    }
    for (const char* name : {kTagsCursor, kPeopleCursor}) {
        const CursorRow row = cursor_row(main_file, name);
        // The empty test is needed because find_first_not_of also returns npos for an empty
        // string. A cursor still at "null" fails on its letters.
        const bool time_text = !row.cursor.empty() && row.cursor.find_first_not_of("0123456789") == std::string::npos;
        if (!row.present || !time_text || row.sync_count != 0 || row.cycle != 0) {
            problems.push_back(std::string(name) + " cursor row: " + row.cursor + "|" + std::to_string(row.sync_count) +
                               "|" + std::to_string(row.cycle) + ", expected the fetch time in seconds|0|0");
        }
    }
    const CursorRow vector_row = cursor_row(vectors, kVectorCursor);
    if (_sync_vectors) {
        const std::string last_vector_cursor = _codec.encode(lumivex_cloud::Listing::vectors, this->vectors());
        if (!vector_row.present || vector_row.cursor != last_vector_cursor || vector_row.sync_count < 1 ||
            vector_row.sync_count > 50 || vector_row.cycle != 50) {
            problems.push_back("vector cursor row: " + vector_row.cursor + "|" + std::to_string(vector_row.sync_count) +
                               "|" + std::to_string(vector_row.cycle) + ", expected " + last_vector_cursor + "|1..50|50");
        }
    } else if (vector_row.present) {
        // Even a row still at "null" counts here, since its presence alone shows that a vector
        // sync was begun.
        problems.push_back("a vector cursor row without vector sync: " + vector_row.cursor);
    }
    return problems;
}

// Reads cursor rows and counts no table rows, so a true result is a signal to stop polling;
// whether the content is right is for differences() to say.
bool ExpectedLibrary::complete(const std::string& data_dir) const {
    return sync_finished(data_dir, static_cast<int>(pictures()), _seed, vectors(), _sync_vectors);
}

// Needs no ExpectedLibrary, since count and seed are enough to build the codec. vectors is the
// number of vectors and is ignored when sync_vectors is false.
bool sync_finished(const std::string& data_dir, int count, uint32_t seed, size_t vectors, bool sync_vectors) {
    // Until both files are there the answer is simply "not yet", which lets a caller poll from
    // before the first start.
    if (!exists(data_dir + "lumivex.db") || !exists(data_dir + "picvector.db")) {
        return false;
    }
    const lumivex_cloud::CursorCodec codec(count, seed);
    RawDatabase main_file(data_dir + "lumivex.db", SQLITE_OPEN_READONLY);
    RawDatabase vector_file(data_dir + "picvector.db", SQLITE_OPEN_READONLY);
    // Pictures and vectors must stand at their last position: with 400 pictures, a cursor for 360
    // is not finished. Tags and people have no such position, so the presence of their rows is the
    // sign. A missing picture row is compared as an empty cursor.
    return cursor_row(main_file, kPictureCursor).cursor ==
               codec.encode(lumivex_cloud::Listing::pictures, static_cast<uint64_t>(count)) &&
           cursor_row(main_file, kTagsCursor).present && cursor_row(main_file, kPeopleCursor).present &&
           (!sync_vectors || cursor_row(vector_file, kVectorCursor).cursor ==
                                 codec.encode(lumivex_cloud::Listing::vectors, vectors));
}

// Unlike differences(), this accepts a partly filled library. It reports what is wrong at whatever
// point the sync stopped, so rows that are still to come are no problem unless a cursor already
// claims them.
std::vector<std::string> ExpectedLibrary::invariant_violations(const std::string& data_dir) const {
    std::vector<std::string> problems;
    // A process killed early may not have created both files yet; that is a valid state and
    // nothing is checked.
    if (!exists(data_dir + "lumivex.db") || !exists(data_dir + "picvector.db")) {
        return problems;
    }
    // Read-write, so that a write-ahead log left by a killed process is
    // recovered the way the component's next start would.
    RawDatabase main_file(data_dir + "lumivex.db", SQLITE_OPEN_READWRITE);
    RawDatabase vectors(data_dir + "picvector.db", SQLITE_OPEN_READWRITE);
    for (const RawDatabase* db : {&main_file, &vectors}) {
        // SQLite answers with the single word "ok" when it finds no damage, and otherwise with a
        // description, which goes into the message.
        const std::string integrity = db->value("PRAGMA integrity_check");
        if (integrity != "ok") {
            problems.push_back("integrity_check: " + integrity);
        }
    }
    // Ties a table to the cursor that covers it, so that pictures and vectors go through the same
    // checks. It refers to the database objects above and must not outlive them.
    struct Listed {
        const RawDatabase& db;
        const char* table;
        const char* cursor_name;
        lumivex_cloud::Listing listing;
        std::vector<long long> fids;  // in listing order
    };
    std::vector<long long> picture_fids;
    for (const lumivex_sample::SamplePicture& picture : _library.pictures()) {
        picture_fids.push_back(picture.fid);
    }
    const Listed listings[] = {
        {main_file, "image_filelist", kPictureCursor, lumivex_cloud::Listing::pictures, picture_fids},
        {vectors, "image_vector", kVectorCursor, lumivex_cloud::Listing::vectors, _vector_fids},
    };
    for (const Listed& listed : listings) {
        const std::string table = listed.table;
        std::vector<std::string> stored = listed.db.column("SELECT fid FROM " + table);
        std::set<long long> fids;
        for (const std::string& fid : stored) {
            fids.insert(std::atoll(fid.c_str()));
        }
        // The set drops repeats, so the gap between the sizes is the number of surplus rows: fids
        // 7, 7, 7, 9 are 4 rows and 2 fids, reported as 2.
        if (fids.size() != stored.size()) {
            problems.push_back(table + ": " + std::to_string(stored.size() - fids.size()) + " fids twice");
        }
        const std::set<long long> served(listed.fids.begin(), listed.fids.end());
        for (long long fid : fids) {
            if (served.count(fid) == 0) {
                problems.push_back(table + ": fid " + std::to_string(fid) + " was never served");
                // One foreign fid proves the point; going on could fill the message with hundreds
                // of lines.
                break;
            }
        }
        const CursorRow row = cursor_row(listed.db, listed.cursor_name);
        // Without a cursor, or with the starting "null", no progress is claimed, so there is
        // nothing to hold the rows against. Rows stored ahead of their cursor are allowed.
        if (!row.present || row.cursor == "null") {
            continue;
        }
        uint64_t position = 0;
        if (!_codec.decode(row.cursor, listed.listing, &position)) {
            problems.push_back(table + ": the stored cursor is none the service handed out: " + row.cursor);
            continue;
        }
        // The position is the number of items covered: at 60, items 0 to 59 must be stored, while
        // item 60 may or may not be. The second bound keeps a position beyond the list from
        // indexing past its end.
        for (size_t i = 0; i < position && i < listed.fids.size(); ++i) {
            if (fids.count(listed.fids[i]) == 0) {
                problems.push_back(table + ": the cursor stands at " + std::to_string(position) + " but item " +
                                   std::to_string(i) + " (fid " + std::to_string(listed.fids[i]) + ") is missing");
                break;
            }
        }
    }
    // Tags and people: a stored fetch time means the whole list was written.
    const struct {
        const char* table;
        const char* cursor_name;
        size_t expected;
    } lists[] = {
        {"tags_info", kTagsCursor, _library.tag_records().size()},
        {"face_remark", kPeopleCursor, _library.face_remark_records().size()},
    };
    for (const auto& list : lists) {
        // Too many rows are wrong at any moment, too few only once the fetch time is stored. Of 12
        // expected, 5 rows pass without a cursor row and are reported with one.
        const long long rows = count_of(main_file, std::string("SELECT count(*) FROM ") + list.table);
        if (rows > static_cast<long long>(list.expected)) {
            problems.push_back(std::string(list.table) + ": " + std::to_string(rows) + " rows of " +
                               std::to_string(list.expected));
        }
        if (cursor_row(main_file, list.cursor_name).present && rows != static_cast<long long>(list.expected)) {
            problems.push_back(std::string(list.table) + ": its fetch time is stored with " + std::to_string(rows) +
                               " rows of " + std::to_string(list.expected));
        }
    }
    return problems;
}

// One request can add two lines, one for failed checks and one for its answer. Requests to the
// control endpoint are passed over.
std::vector<std::string> request_log_problems(const std::vector<boost::property_tree::ptree>& lines) {
    std::vector<std::string> problems;
    for (const boost::property_tree::ptree& line : lines) {
        const std::string endpoint = line.get<std::string>("endpoint", "");
        if (endpoint == "control") {
            continue;
        }
        const std::string n = line.get<std::string>("n", "?");
        if (endpoint == "unknown") {
            problems.push_back("request " + n + " to an unknown path: " + line.get<std::string>("path", ""));
            continue;
        }
        // A missing field counts as failed. An ordered fault does not excuse a request here,
        // because the fault concerns the answer and not what the client sent.
        if (!line.get<bool>("checks_passed", false)) {
            std::string failed;
            if (const auto checks = line.get_child_optional("checks")) {
                for (const auto& check : *checks) {
                    if (check.second.data() != "ok") {
                        failed += " " + check.first + ": " + check.second.data() + ";";
                    }
                }
            }
            problems.push_back("request " + n + " (" + endpoint + ") failed the service's checks:" + failed);
        }
        const auto fault = line.get_child_optional("fault");
        // empty() on a property tree asks for child nodes, so a fault counts only as an object
        // with members; an empty object or a JSON null means the answer must be a success.
        const bool faulted = fault && !fault->empty();
        // The defaults 0 and -1 are chosen to fail, so a log line without a status or errno is
        // reported instead of passing as a success.
        if (!faulted && (line.get<int>("answer.status", 0) != 200 || line.get<int>("answer.errno", -1) != 0)) {
            problems.push_back("request " + n + " (" + endpoint + ") answered " +
                               line.get<std::string>("answer.status", "?") + " errno " +
                               line.get<std::string>("answer.errno", "?"));
        }
    }
    return problems;
}

// The line break comes first, so the result can be streamed straight after a heading, and an empty
// list adds nothing.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "\n  " + line;
    }
    return text;
}

// Searches the vector instead of using a set, which would lose the order: control, tag_list,
// picture_diff, tag_list gives tag_list, picture_diff.
std::vector<std::string> endpoints_requested(const std::vector<boost::property_tree::ptree>& lines) {
    std::vector<std::string> endpoints;
    for (const boost::property_tree::ptree& line : lines) {
        const std::string endpoint = line.get<std::string>("endpoint", "");
        if (endpoint != "control" &&
            std::find(endpoints.begin(), endpoints.end(), endpoint) == endpoints.end()) {
            endpoints.push_back(endpoint);
        }
    }
    return endpoints;
}

}  // namespace quendra::drovik::lumivex::test
