#include "search/file_search_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>

#include <boost/optional.hpp>

#include "base/log.h"
#include "base/platform_api_mac.h"
#include "base/util.h"
#include "search/request_value.h"
#include "search/search_answer.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using base::database::SqliteConnection;
using base::database::SqliteStatement;
using boost::property_tree::ptree;

namespace {

// The unary "+" keeps the planner off the index on file_category, which
// nearly every row shares: it then walks the date index in the wanted order
// and stops at the end of the page, where it would otherwise read every
// picture and sort them.
const char kClauseSelect[] =
    "SELECT server_path, file_name, fid, file_md5, file_size, file_category, mtime, local_mtime FROM image_filelist "
    "WHERE +file_category = 3 ";
// Pictures of one date come in ascending id, as the sort of every picture
// gave them; the date index alone, walked backwards, gives descending ids.
// SQLite still walks the index and sorts only the pictures of each date.
const char kClauseOrder[] = " ORDER by date_taken DESC, fid ASC limit :start_index,:total_count";

// The same rows in the date index's own order, from ":start_index" to the end;
// the search turns each date's pictures around itself (see run_clause_walk).
const char kClauseWalkSelect[] =
    "SELECT server_path, file_name, fid, file_md5, file_size, file_category, mtime, local_mtime, date_taken FROM "
    "image_filelist WHERE +file_category = 3 ";
const char kClauseWalkOrder[] = " ORDER by date_taken DESC, fid DESC limit :start_index,-1";
// Rows the walk reads before the page and past its end to see the dates there
// whole; a date with more pictures than that on an edge of the page (undated
// pictures, mostly) is left to SQLite's sort.
const int kWalkMargin = 16;

const char kFidSelect[] =
    "SELECT server_path, file_name, fid, file_md5, file_size, file_category, mtime, local_mtime FROM image_filelist "
    "WHERE file_category = 3 and fid in(";
const char kFidOrder[] = ") ORDER by date_taken DESC limit :start_index,:total_count";

// The words are tested once per tag, and the relation rows of the tags found
// are read through the index on (tag_id, fid), instead of joining every
// relation row of the library to its tag. The unary "+" on fid, like the one
// on file_category, keeps the walk of the date index that stops at the end of
// the page: looking up every picture of a common tag and sorting them all
// costs several times more, and a tag no picture carries still costs no more
// than one walk of the date index.
const char kTagsSelect[] =
    "+fid IN (SELECT fid FROM image_face_relation_tags WHERE tag_id IN (SELECT tag_id FROM tags_info AS c WHERE ";
const char kFaceRemarkSelect[] =
    "+fid IN (SELECT fid FROM image_face_relation_tags WHERE tag_id IN (SELECT tag_id FROM face_remark AS c WHERE ";
const char kTagSelectEnd[] = "))";
const char kPoiSelect[] = "fid IN (SELECT fid FROM image_poi_info WHERE ";

const char kWorkspacePrefix[] = "/_ulv_.workspace/";

// The "type" of a tag in tags_info that the people and things clauses tell apart.
const int kTagTypeThing = 1;
const int kTagTypePerson = 3;

// The one exception wrapper of the entry point, the clause builders and the
// screenshot searches: an exception is logged as "<what> <text>" and gives 1.
template <typename Body>
int logging_exceptions(const char* what, Body body) {
    try {
        return body();
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "%s %s", what, e.what());
        return 1;
    }
}

// Room made for a page up front; a larger page still grows as needed.
const unsigned kMaxReservedRows = 1000;
// About what a picture's path, name and checksum take together.
const size_t kReservedTextBytes = 128;

// Time bounds count from 1 up to the largest unsigned 32-bit time.
const long long kMaxTimeBound = 4294967295LL;

// A word is a non-empty text element of a word list; objects, arrays and
// empty strings are none.
bool is_word(const ptree::value_type& item) { return item.second.empty() && !item.second.data().empty(); }

std::vector<std::string> words_of(const ptree& list) {
    std::vector<std::string> words;
    for (const ptree::value_type& item : list) {
        if (is_word(item)) {
            words.push_back(item.second.data());
        }
    }
    return words;
}

std::vector<std::string> read_words(const ptree& parent, const std::string& key) {
    boost::optional<const ptree&> list = parent.get_child_optional(ptree::path_type(key, '\0'));
    return list ? words_of(*list) : std::vector<std::string>();
}

// The word as a LIKE pattern matching it as a literal substring.
std::string like_pattern(const std::string& word) {
    std::string pattern = "%";
    for (char c : word) {
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

// One LIKE test of `column` per word, joined by OR in the words' order.
std::string like_tests(const std::string& column, const std::vector<std::string>& words,
                       FileSearchDatabase::Bindings& bindings) {
    std::string tests;
    for (const std::string& word : words) {
        if (!tests.empty()) {
            tests += " OR ";
        }
        tests += column + " LIKE " + bindings.add_text(like_pattern(word)) + " ESCAPE '\\'";
    }
    return tests;
}

// A request costs memory and time with its text and with every word, time
// range and similarity code it names (each is a test in the SQL); beyond
// these it is refused instead of searched.
const size_t kMaxQueryBytes = 1024 * 1024;
const size_t kMaxRequestItems = 1000;

size_t words_in(const ptree& parent, const char* key) {
    boost::optional<const ptree&> list = parent.get_child_optional(ptree::path_type(key, '\0'));
    return list ? static_cast<size_t>(std::count_if(list->begin(), list->end(), is_word)) : 0;
}

// The words, time ranges and codes of a request, counted the way the clause
// builders and the similarity search read them. False (logged with the
// counts, never the text) when one of them is over the limit.
bool request_within_limits(const ptree& request) {
    size_t words = words_in(request, "thing") + words_in(request, "people");
    boost::optional<const ptree&> site = request.get_child_optional("site");
    if (site) {
        for (const char* group : {"Country", "Province", "City", "Street"}) {
            words += words_in(*site, group);
        }
    }
    boost::optional<const ptree&> ranges = request.get_child_optional("time");
    size_t time_ranges = ranges ? ranges->size() : 0;
    size_t codes = 0;
    boost::optional<const ptree&> lsh = request.get_child_optional("lsh");
    if (lsh) {
        const std::string& text = lsh->data();
        for (size_t i = 0; i < text.size(); ++i) {
            codes += text[i] != '#' && (i == 0 || text[i - 1] == '#');
        }
    }
    if (words <= kMaxRequestItems && time_ranges <= kMaxRequestItems && codes <= kMaxRequestItems) {
        return true;
    }
    internal_log(LOG_CLASS_ERROR,
                 "FileSearchDatabase::execute_search request refused: %zu words, %zu time ranges, %zu codes "
                 "(at most %zu each)",
                 words, time_ranges, codes, kMaxRequestItems);
    return false;
}

// A time bound of a "time" element, or 0 when it does not count.
long long time_bound(const ptree& element, const char* key) {
    long long value = request_value<long long>(element, key, 0);
    return value >= 1 && value <= kMaxTimeBound ? value : 0;
}

int bind_page(SqliteStatement& statement, unsigned start_index, unsigned total_count) {
    int ret = statement.bind_int32(":start_index", static_cast<int>(start_index));
    return ret != 0 ? ret : statement.bind_int32(":total_count", static_cast<int>(total_count));
}

// A date taken as SQLite orders it: two rows tie when it holds the same
// storage class and value. The column's numeric affinity stores a whole
// number as an integer, so an integer never equals a real here.
struct DateKey {
    int type = SQLITE_NULL;
    long long integer = 0;
    double real = 0;
    std::string bytes;

    bool operator==(const DateKey& other) const {
        if (type != other.type) {
            return false;
        }
        switch (type) {
            case SQLITE_NULL: return true;
            case SQLITE_INTEGER: return integer == other.integer;
            case SQLITE_FLOAT: return real == other.real;
            default: return bytes == other.bytes;
        }
    }
    bool operator!=(const DateKey& other) const { return !(*this == other); }
};

int read_date_key(SqliteStatement& statement, int column, DateKey& key) {
    int ret = statement.get_type(column, key.type);
    if (ret != 0) {
        return ret;
    }
    switch (key.type) {
        case SQLITE_NULL: return 0;
        case SQLITE_INTEGER: return statement.get_int64(column, key.integer);
        case SQLITE_FLOAT: return statement.get_double(column, key.real);
        default: return statement.get_string(column, key.bytes);
    }
}

// A picture row as the walk reads it.
struct PictureRow {
    SearchAnswer::Picture picture;
    DateKey date;
    bool in_workspace = false;
};

// Reads the rows of a picture query into an answer. The columns' positions
// are looked up once per statement instead of by name for every value of
// every row, and the texts go through one buffer into the answer's own.
class PictureReader {
public:
    PictureReader(SqliteStatement& statement, bool with_date_taken) : _with_date_taken(with_date_taken) {
        static const char* const kNames[] = {"server_path", "file_name", "file_category", "file_md5", "file_size",
                                             "mtime",       "local_mtime", "fid",         "date_taken"};
        for (size_t i = 0; i < kCount; ++i) {
            _index[i] = statement.get_column_index_by_name(kNames[i]);
        }
    }

    int date_taken() const { return _index[kDateTaken]; }
    const std::string& server_path() const { return _server_path; }

    // Read first, so that a workspace file is told before anything else is kept.
    int read_server_path(SqliteStatement& statement) {
        // Fresh values for every row: a NULL column must not keep the row before's.
        _server_path.clear();
        return statement.get_string(_index[kServerPath], _server_path);
    }

    // The row's other columns, and its texts kept in `answer`.
    int read_rest(SqliteStatement& statement, SearchAnswer& answer, SearchAnswer::Picture& picture) {
        int read = 0;
        if ((read = read_text(statement, kFileName, answer, picture.file_name)) != 0 ||
            (read = statement.get_int32(_index[kCategory], picture.category)) != 0 ||
            (read = read_text(statement, kMd5, answer, picture.md5)) != 0 ||
            (read = statement.get_int64(_index[kSize], picture.size)) != 0 ||
            (read = statement.get_int64(_index[kMtime], picture.mtime)) != 0 ||
            (read = statement.get_int64(_index[kLocalMtime], picture.local_mtime)) != 0 ||
            (read = statement.get_int64(_index[kFid], picture.fid)) != 0 ||
            (_with_date_taken && (read = statement.get_int64(_index[kDateTaken], picture.date_taken)) != 0)) {
            return read;
        }
        picture.server_path = answer.add_text(_server_path);
        return 0;
    }

private:
    enum { kServerPath, kFileName, kCategory, kMd5, kSize, kMtime, kLocalMtime, kFid, kDateTaken, kCount };

    int read_text(SqliteStatement& statement, int column, SearchAnswer& answer, SearchAnswer::Text& text) {
        _text.clear();
        int read = statement.get_string(_index[column], _text);
        if (read == 0) {
            text = answer.add_text(_text);
        }
        return read;
    }

    bool _with_date_taken;
    int _index[kCount];
    std::string _server_path;
    std::string _text;
};

}  // namespace

// The tag the server gives screenshots.
#define LVX_SCREENSHOT_TAG_ID "22"

// Each picture once, however often it carries the tag. The count reads the
// tag's pictures from the index on (tag_id, fid) and joins their rows; the
// list walks the date index against the same set and stops at the end of the
// page. A sub-select that looked each picture up instead would cost a scan of
// every relation row per picture on a file without that index.
const char* const FileSearchDatabase::kScreenshotCountSql =
    "SELECT COUNT(*) as total_cnt, CAST(SUM(a.file_size) AS BIGINT) as total_size FROM (SELECT DISTINCT fid FROM "
    "image_face_relation_tags WHERE tag_id = " LVX_SCREENSHOT_TAG_ID ") AS b INNER JOIN image_filelist AS a ON "
    "a.fid = b.fid";

const char* const FileSearchDatabase::kScreenshotListSql =
    "SELECT a.server_path, a.file_name, a.fid, a.file_md5, a.file_size, a.file_category, a.mtime, a.date_taken, "
    "a.local_mtime FROM image_filelist AS a WHERE +a.fid IN (SELECT fid FROM image_face_relation_tags WHERE "
    "tag_id = " LVX_SCREENSHOT_TAG_ID ") ORDER by a.date_taken DESC, a.fid ASC limit :start_index,:total_count";

#undef LVX_SCREENSHOT_TAG_ID

std::string FileSearchDatabase::Bindings::next_name() const { return ":p" + std::to_string(_values.size()); }

std::string FileSearchDatabase::Bindings::add_text(const std::string& value) {
    Value entry{next_name(), true, value, 0};
    _values.push_back(entry);
    return entry.name;
}

std::string FileSearchDatabase::Bindings::add_int64(long long value) {
    Value entry{next_name(), false, std::string(), value};
    _values.push_back(entry);
    return entry.name;
}

int FileSearchDatabase::Bindings::bind_all(SqliteStatement& statement) const {
    for (const Value& value : _values) {
        int ret = value.is_text ? statement.bind_string(value.name.c_str(), value.text.c_str())
                                : statement.bind_int64(value.name.c_str(), value.number);
        if (ret != 0) {
            return ret;
        }
    }
    return 0;
}

FileSearchDatabase::FileSearchDatabase() : _connection(new SqliteConnection()) {}

FileSearchDatabase::~FileSearchDatabase() {}

std::string FileSearchDatabase::vector_database_path(const std::string& path) {
    size_t slash = path.find_last_of(base::platform::get_file_system_separator());
    size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(name_start);
    base::util::string_replace(name, "lumivex.db", "picvector.db");
    return path.substr(0, name_start) + name;
}

int FileSearchDatabase::initialize(const char* path, const void* /*key*/, int /*key_len*/) {
    LVX_CHECK_RETURN(path != nullptr, 1);
    LVX_CHECK_RETURN(_connection, 1);
    int ret = _connection->initialize(true, path, nullptr, 0);
    if (ret != 0) {
        return ret;
    }
    _vector_search.initialize(vector_database_path(path).c_str(), nullptr, 0);
    return 0;
}

int FileSearchDatabase::close() {
    LVX_CHECK_RETURN(_connection, 1);
    _vector_search.close();
    return _connection->close();
}

boost::shared_ptr<SqliteConnection> FileSearchDatabase::native_connection() {
    if (!_connection) {
        LVX_ASSERT_FAIL();
    }
    return _connection;
}

sqlite3* FileSearchDatabase::native_side_connection() const { return _vector_search.native_connection(); }

void FileSearchDatabase::add_sql_parentheses(std::string& sql) {
    if (!sql.empty()) {
        sql = " ( " + sql + " ) ";
    }
}

bool FileSearchDatabase::is_workspace_file(const std::string& server_path) {
    // The prefix in any case of its ASCII letters, as to_lower_utf8 folds
    // them, without a lowered copy of every path.
    const size_t length = sizeof(kWorkspacePrefix) - 1;
    if (server_path.size() < length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        char c = server_path[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kWorkspacePrefix[i]) {
            return false;
        }
    }
    return true;
}

int FileSearchDatabase::execute_search(const std::string& query, std::vector<ptree>& results, int& search_type) {
    SearchAnswer answer;
    int ret = execute_search(query, answer, search_type);
    answer.append_to(results);
    return ret;
}

int FileSearchDatabase::execute_search(const std::string& query, SearchAnswer& results, int& search_type) {
    search_type = -1;
    LVX_CHECK_RETURN(!query.empty(), 1);
    if (query.size() > kMaxQueryBytes) {
        internal_log(LOG_CLASS_ERROR, "FileSearchDatabase::execute_search query of %zu bytes refused (at most %zu)",
                     query.size(), kMaxQueryBytes);
        return 1;
    }
    internal_log(LOG_CLASS_DEBUG, "FileSearchDatabase::execute_search query = %s", query.c_str());
    return logging_exceptions("FileSearchDatabase::execute_search", [&]() -> int {
        ptree request;
        std::string error;
        if (!base::util::convert_string_to_ptree(query, request, &error)) {
            internal_log(LOG_CLASS_ERROR, "FileSearchDatabase::execute_search %s", error.c_str());
            return 1;
        }
        LVX_CHECK_RETURN(!request.empty(), 1);
        int start_index = request_value<int>(request, "start_index", 0);
        int total_count = request_value<int>(request, "total_count", 100);
        search_type = request_value<int>(request, "search_type", -1);
        if (!request_within_limits(request)) {
            return 1;
        }

        switch (search_type) {
            case SEARCH_TYPE_SCREENSHOT_LIST:
                return execute_search_screenshot_list(static_cast<unsigned>(start_index),
                                                      static_cast<unsigned>(total_count), results);
            case SEARCH_TYPE_SCREENSHOT_COUNT: return execute_search_screenshot_count(results);
            case SEARCH_TYPE_SIMILARITY: {
                std::vector<long long> fids;
                int ret = _vector_search.execute_search(request, fids);
                if (ret != 0) {
                    return ret;
                }
                return execute_search_by_fid(static_cast<unsigned>(start_index), static_cast<unsigned>(total_count),
                                             fids, results);
            }
            default:
                return execute_clause_search(request, start_index, total_count, results);
        }
    });
}

int FileSearchDatabase::build_clause_search_sql(const ptree& request, bool& present, std::string& sql,
                                                Bindings& bindings) {
    std::string where;
    int ret = build_clause_conditions(request, present, where, bindings);
    if (ret == 0 && present) {
        sql = kClauseSelect + where + kClauseOrder;
    }
    return ret;
}

int FileSearchDatabase::build_clause_walk_sql(const ptree& request, bool& present, std::string& sql,
                                              Bindings& bindings) {
    std::string where;
    int ret = build_clause_conditions(request, present, where, bindings);
    if (ret == 0 && present) {
        sql = kClauseWalkSelect + where + kClauseWalkOrder;
    }
    return ret;
}

int FileSearchDatabase::build_clause_conditions(const ptree& request, bool& present, std::string& where,
                                                Bindings& bindings) {
    present = false;
    bool time_present = false;
    bool people_and_things_present = false;
    bool location_present = false;
    bool face_remark_present = false;
    std::string time_sql;
    std::string people_and_things_sql;
    std::string location_sql;
    std::string face_remark_sql;
    int ret = get_time_search_sql(request, time_present, time_sql, bindings);
    if (ret == 0) {
        ret = get_people_and_things_search_sql(request, people_and_things_present, people_and_things_sql, bindings);
    }
    if (ret == 0) {
        ret = get_location_search_sql(request, people_and_things_present, location_present, location_sql, bindings);
    }
    if (ret == 0) {
        ret = get_face_remark_search_sql(request, face_remark_present, face_remark_sql, bindings);
    }
    if (ret != 0) {
        return ret;
    }
    if (!time_present && !people_and_things_present && !location_present && !face_remark_present) {
        return 0;
    }

    where.clear();
    if (time_present) {
        where += " AND " + time_sql;
    }
    if (location_present) {
        where += " AND " + location_sql;
    }
    if (people_and_things_present && face_remark_present) {
        where += " AND (" + face_remark_sql + " OR " + people_and_things_sql + " ) ";
    } else if (people_and_things_present) {
        where += " AND " + people_and_things_sql;
    } else if (face_remark_present) {
        where += " AND " + face_remark_sql;
    }
    present = true;
    return 0;
}

int FileSearchDatabase::execute_clause_search(const ptree& request, int start_index, int total_count,
                                              SearchAnswer& results) {
    Bindings bindings;
    bool present = false;
    std::string where;
    int ret = build_clause_conditions(request, present, where, bindings);
    if (ret != 0 || !present) {
        return ret;
    }
    bool walked = false;
    if (start_index >= 0 && total_count > 0) {
        ret = run_clause_walk(kClauseWalkSelect + where + kClauseWalkOrder, bindings, start_index, total_count,
                              results, walked);
    }
    if (ret != 0 || walked) {
        return ret;
    }
    return run_picture_query(kClauseSelect + where + kClauseOrder, bindings, static_cast<unsigned>(start_index),
                             static_cast<unsigned>(total_count), results);
}

// SQLite cannot walk the date index backwards with ascending ids within a
// date, and sorts each date's pictures instead, which costs about as much as
// the rest of a cheap search. The walk reads the index's order instead, from a
// few rows before the page to the first date after it, and turns each date's
// pictures around. `walked` stays false, with nothing added, when a date on an
// edge of the page has more pictures than the walk reads there.
int FileSearchDatabase::run_clause_walk(const std::string& sql, const Bindings& bindings, int start_index,
                                        int total_count, SearchAnswer& results, bool& walked) {
    walked = false;
    const int first = start_index > kWalkMargin ? start_index - kWalkMargin : 0;
    const size_t page_start = static_cast<size_t>(start_index - first);
    const size_t page_end = page_start + static_cast<size_t>(total_count);
    std::vector<PictureRow> rows;
    rows.reserve(std::min(page_end, static_cast<size_t>(kMaxReservedRows)) + kWalkMargin);
    SqliteStatement statement(_connection);
    int ret = statement.prepare(sql.c_str());
    if (ret == 0) {
        ret = bindings.bind_all(statement);
    }
    if (ret == 0) {
        ret = statement.bind_int32(":start_index", first);
    }
    PictureReader reader(statement, false);
    // A walk that gives up leaves none of its rows' texts behind.
    const size_t texts_before = results.text_size();
    results.reserve(results.size() + std::min(static_cast<unsigned>(total_count), kMaxReservedRows),
                    kReservedTextBytes);
    bool complete = true;
    while (ret == 0 && (ret = statement.exec()) == SQLITE_ROW) {
        PictureRow row;
        if ((ret = reader.read_server_path(statement)) == 0) {
            row.in_workspace = is_workspace_file(reader.server_path());
            ret = reader.read_rest(statement, results, row.picture);
        }
        if (ret == 0 && (ret = read_date_key(statement, reader.date_taken(), row.date)) == 0) {
            if (rows.size() >= page_end && row.date != rows[page_end - 1].date) {
                ret = SQLITE_DONE;
                break;
            }
            if (rows.size() >= page_end + kWalkMargin) {
                complete = false;
                ret = SQLITE_DONE;
                break;
            }
            rows.push_back(std::move(row));
        }
    }
    statement.close();
    // The date at the page's first row must start after the first row read.
    if (ret != SQLITE_DONE || !complete ||
        (first > 0 && rows.size() > page_start && rows.front().date == rows[page_start].date)) {
        results.drop_texts_from(texts_before);
        return ret == SQLITE_DONE ? 0 : ret;
    }
    for (size_t begin = 0; begin < rows.size();) {
        size_t end = begin + 1;
        while (end < rows.size() && rows[end].date == rows[begin].date) {
            ++end;
        }
        std::reverse(rows.begin() + static_cast<std::ptrdiff_t>(begin),
                     rows.begin() + static_cast<std::ptrdiff_t>(end));
        begin = end;
    }
    for (size_t i = page_start; i < std::min(page_end, rows.size()); ++i) {
        if (!rows[i].in_workspace) {
            results.add_picture(rows[i].picture, false);
        }
    }
    walked = true;
    return 0;
}

int FileSearchDatabase::run_picture_query(const std::string& sql, const Bindings& bindings, unsigned start_index,
                                          unsigned total_count, SearchAnswer& results) {
    results.reserve(results.size() + std::min(total_count, kMaxReservedRows), kReservedTextBytes);
    SqliteStatement statement(_connection);
    int ret = statement.prepare(sql.c_str());
    if (ret == 0) {
        ret = bindings.bind_all(statement);
    }
    if (ret == 0) {
        ret = bind_page(statement, start_index, total_count);
    }
    if (ret == 0) {
        ret = enum_file_items(results, statement);
    }
    statement.close();
    return ret;
}

int FileSearchDatabase::get_time_search_sql(const ptree& request, bool& present, std::string& sql,
                                            Bindings& bindings) {
    present = false;
    LVX_CHECK_RETURN(!request.empty(), 1);
    return logging_exceptions("FileSearchDatabase::get_time_search_sql", [&]() -> int {
        boost::optional<const ptree&> ranges = request.get_child_optional("time");
        if (!ranges) {
            return 0;
        }
        std::string clause;
        for (const ptree::value_type& element : *ranges) {
            long long from = time_bound(element.second, "from");
            long long to = time_bound(element.second, "to");
            std::string fragment;
            if (from > 0 && to > 0) {
                fragment = "date_taken >= " + bindings.add_int64(from) + " AND date_taken <= " + bindings.add_int64(to);
            } else if (from > 0) {
                fragment = "date_taken >= " + bindings.add_int64(from);
            } else if (to > 0) {
                fragment = "date_taken <= " + bindings.add_int64(to);
            } else {
                continue;
            }
            add_sql_parentheses(fragment);
            if (!clause.empty()) {
                clause += " OR ";
            }
            clause += fragment;
        }
        if (!clause.empty()) {
            add_sql_parentheses(clause);
            sql = clause;
            present = true;
        }
        return 0;
    });
}

int FileSearchDatabase::get_people_and_things_search_sql(const ptree& request, bool& present, std::string& sql,
                                                         Bindings& bindings) {
    present = false;
    LVX_CHECK_RETURN(!request.empty(), 1);
    return logging_exceptions("FileSearchDatabase::get_people_and_things_search_sql", [&]() -> int {
        std::vector<std::string> things = read_words(request, "thing");
        std::vector<std::string> people = read_words(request, "people");
        std::string thing_part;
        if (!things.empty()) {
            thing_part = like_tests("c.name", things, bindings);
            add_sql_parentheses(thing_part);
            thing_part = " c.type = " + std::to_string(kTagTypeThing) + " AND " + thing_part;
            add_sql_parentheses(thing_part);
        }
        std::string people_part;
        if (!people.empty()) {
            people_part = like_tests("c.name", people, bindings);
            add_sql_parentheses(people_part);
            people_part = " c.type = " + std::to_string(kTagTypePerson) + " AND " + people_part;
            add_sql_parentheses(people_part);
        }
        std::string condition;
        if (!people_part.empty() && !thing_part.empty()) {
            condition = "(" + people_part + ") OR (" + thing_part + ")";
        } else if (!people_part.empty()) {
            condition = people_part;
        } else if (!thing_part.empty()) {
            condition = thing_part;
        } else {
            return 0;
        }
        std::string clause = kTagsSelect + condition + kTagSelectEnd;
        add_sql_parentheses(clause);
        sql = clause;
        present = true;
        return 0;
    });
}

int FileSearchDatabase::get_location_search_sql(const ptree& request, const bool& people_or_things_present,
                                                bool& present, std::string& sql, Bindings& bindings) {
    present = false;
    LVX_CHECK_RETURN(!request.empty(), 1);
    return logging_exceptions("FileSearchDatabase::get_location_result", [&]() -> int {
        boost::optional<const ptree&> site = request.get_child_optional("site");
        if (!site) {
            return 0;
        }
        std::map<std::string, const ptree*> members;
        for (const ptree::value_type& member : *site) {
            members.insert(std::make_pair(member.first, &member.second));
        }
        static const char* const kGroups[][2] = {
            {"Country", "country"}, {"Province", "province"}, {"City", "city"}, {"Street", "street"}};
        std::vector<std::string> words[4];
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            std::map<std::string, const ptree*>::const_iterator found = members.find(kGroups[i][0]);
            if (found != members.end()) {
                words[i] = words_of(*found->second);
            }
            any = any || !words[i].empty();
        }
        if (!any) {
            return 0;
        }

        std::string own_row;
        for (int i = 0; i < 4; ++i) {
            if (words[i].empty()) {
                continue;
            }
            if (!own_row.empty()) {
                own_row += " OR ";
            }
            own_row += like_tests(kGroups[i][1], words[i], bindings);
        }
        if (people_or_things_present) {
            own_row += " OR latitude = '' ";
        }
        std::string poi;
        if (!words[3].empty()) {
            poi = kPoiSelect + like_tests("poi_name", words[3], bindings) + ")";
        }
        add_sql_parentheses(own_row);
        add_sql_parentheses(poi);
        std::string clause = own_row;
        if (!poi.empty()) {
            clause += " OR " + poi;
        }
        add_sql_parentheses(clause);
        sql = clause;
        present = true;
        return 0;
    });
}

int FileSearchDatabase::get_face_remark_search_sql(const ptree& request, bool& present, std::string& sql,
                                                   Bindings& bindings) {
    present = false;
    LVX_CHECK_RETURN(!request.empty(), 1);
    return logging_exceptions("FileSearchDatabase::get_face_remark_search_sql", [&]() -> int {
        std::vector<std::string> people = read_words(request, "people");
        if (people.empty()) {
            return 0;
        }
        std::string remark_tests = like_tests("c.remark_name", people, bindings);
        std::string relation_tests = like_tests("c.relation_ship", people, bindings);
        std::string clause = kFaceRemarkSelect + remark_tests + " OR " + relation_tests + kTagSelectEnd;
        add_sql_parentheses(clause);
        sql = clause;
        present = true;
        return 0;
    });
}

std::string FileSearchDatabase::build_fid_search_sql(const std::vector<long long>& fids, Bindings& bindings) {
    std::string list;
    for (long long fid : fids) {
        if (!list.empty()) {
            list += ',';
        }
        list += bindings.add_int64(fid);
    }
    return kFidSelect + list + kFidOrder;
}

int FileSearchDatabase::execute_search_by_fid(unsigned start_index, unsigned total_count,
                                              const std::vector<long long>& fids, SearchAnswer& results) {
    if (fids.empty()) {
        return 0;
    }
    Bindings bindings;
    std::string sql = build_fid_search_sql(fids, bindings);
    return run_picture_query(sql, bindings, start_index, total_count, results);
}

int FileSearchDatabase::execute_search_screenshot_count(SearchAnswer& results) {
    return logging_exceptions("FileSearchDatabase::execute_search_screenshot_count", [&]() -> int {
        SqliteStatement statement(_connection);
        int ret = statement.prepare(kScreenshotCountSql);
        if (ret != 0) {
            internal_log(LOG_CLASS_ERROR, "FileSearchDatabase::execute_search_screenshot_count prepare error = %d",
                         ret);
            return ret;
        }
        ret = statement.exec();
        if (ret != SQLITE_ROW) {
            internal_log(LOG_CLASS_ERROR, "FileSearchDatabase::execute_search_screenshot_count exec error = %d", ret);
            statement.close();
            return ret;
        }
        long long total_cnt = 0;
        long long total_size = 0;
        ret = statement.get_int64("total_cnt", total_cnt);
        if (ret == 0) {
            ret = statement.get_int64("total_size", total_size);
        }
        statement.close();
        if (ret != 0) {
            return ret;
        }
        results.add_count(total_cnt, total_size);
        return 0;
    });
}

int FileSearchDatabase::execute_search_screenshot_list(unsigned start_index, unsigned total_count,
                                                       SearchAnswer& results) {
    return logging_exceptions("FileSearchDatabase::execute_search_screenshot_list", [&]() -> int {
        SqliteStatement statement(_connection);
        int ret = statement.prepare(kScreenshotListSql);
        if (ret != 0) {
            internal_log(LOG_CLASS_ERROR, "FileSearchDatabase::execute_search_screenshot_list prepare error = %d", ret);
            return ret;
        }
        ret = bind_page(statement, start_index, total_count);
        if (ret == 0) {
            results.reserve(results.size() + std::min(total_count, kMaxReservedRows), kReservedTextBytes);
            ret = enum_file_items_with_datetaken(results, statement);
        }
        statement.close();
        return ret;
    });
}

int FileSearchDatabase::enum_file_items(SearchAnswer& results, SqliteStatement& statement) {
    return read_file_items(results, statement, false);
}

int FileSearchDatabase::enum_file_items_with_datetaken(SearchAnswer& results, SqliteStatement& statement) {
    return read_file_items(results, statement, true);
}

int FileSearchDatabase::read_file_items(SearchAnswer& results, SqliteStatement& statement, bool with_date_taken) {
    PictureReader reader(statement, with_date_taken);
    int ret = 0;
    while ((ret = statement.exec()) == SQLITE_ROW) {
        int read = reader.read_server_path(statement);
        if (read != 0) {
            return read;
        }
        if (is_workspace_file(reader.server_path())) {
            continue;
        }
        SearchAnswer::Picture row;
        if ((read = reader.read_rest(statement, results, row)) != 0) {
            return read;
        }
        results.add_picture(row, with_date_taken);
    }
    return ret == SQLITE_DONE ? 0 : ret;
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
