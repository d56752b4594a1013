/*
 * Turns a JSON request into SQL texts and values, then executes them directly through the SQLite C
 * API. prepare_request fills a PreparedRequest, and run picks the path: the walk for current
 * clause searches, one picture query for screenshots and previous clause searches, or a vector
 * query followed by a picture query for similarity. Both connections live as long as the peer,
 * while statements are prepared and finalized within a call. The picture paths share and refill
 * _rows, so one peer serves one call at a time.
 */
#include "support/raw_search_peer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/util.h"
#include "fts5_ext/fts5_extension.h"
#include "search/vector_search_database.h"
#include "support/previous_search_sql.h"

namespace lumivex_bench {

using quendra::drovik::lumivex::FileSearchDatabase;
using quendra::drovik::lumivex::VectorSearchDatabase;

namespace {

// The extensions belong to a connection, so they are registered before a statement is prepared on
// it. With no mutex, two threads must not use the handle at once.
sqlite3* open_database(const std::string& path) {
    sqlite3* db = nullptr;
    // The engine's own flags: no mutex, private cache.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE,
                        nullptr) != SQLITE_OK ||
        quendra::drovik::base::database::register_fts5_extensions(db) != SQLITE_OK) {
        std::fprintf(stderr, "bench: cannot open %s\n", path.c_str());
        std::exit(1);
    }
    return db;
}

bool bind(sqlite3_stmt* statement, const FileSearchDatabase::Bindings& bindings) {
    for (const FileSearchDatabase::Bindings::Value& value : bindings.values()) {
        // A name the statement lacks gives index 0, which SQLite refuses to bind, so each binding
        // must occur in the SQL. The name is looked up as it stands, prefix included.
        int index = sqlite3_bind_parameter_index(statement, value.name.c_str());
        int ret = value.is_text ? sqlite3_bind_text(statement, index, value.text.c_str(), -1, SQLITE_TRANSIENT)
                                : sqlite3_bind_int64(statement, index, value.number);
        if (ret != SQLITE_OK) {
            return false;
        }
    }
    return true;
}

bool bind_page(sqlite3_stmt* statement, const PreparedRequest& request) {
    int start = sqlite3_bind_parameter_index(statement, ":start_index");
    int total = sqlite3_bind_parameter_index(statement, ":total_count");
    // Statements without paging, such as the screenshot count, have nothing to bind here. With
    // just one of the two present, the other's index 0 makes the bind fail.
    if (start == 0 && total == 0) {
        return true;
    }
    return sqlite3_bind_int(statement, start, request.start_index) == SQLITE_OK &&
           sqlite3_bind_int(statement, total, request.total_count) == SQLITE_OK;
}

// SQL NULL becomes an empty string. The byte count is asked for after the text, so it measures the
// UTF-8 form, and the copy outlives the next step.
std::string text(sqlite3_stmt* statement, int column) {
    const unsigned char* value = sqlite3_column_text(statement, column);
    return value != nullptr ? std::string(reinterpret_cast<const char*>(value),
                                          static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                            : std::string();
}

}  // namespace

PreparedRequest prepare_request(const std::string& json) {
    PreparedRequest request;
    boost::property_tree::ptree tree = quendra::drovik::base::util::convert_string_to_ptree(json);
    request.search_type = tree.get<int>("search_type", -1);
    request.start_index = tree.get<int>("start_index", 0);
    request.total_count = tree.get<int>("total_count", 100);
    if (request.search_type == 3) {
        request.sql = FileSearchDatabase::kScreenshotCountSql;
    } else if (request.search_type == 4) {
        request.sql = FileSearchDatabase::kScreenshotListSql;
    } else if (request.search_type == 2) {
        request.sql = VectorSearchDatabase::kSimilaritySql;
        request.vector_text = VectorSearchDatabase::build_vector_text(tree);
        request.match_expression = VectorSearchDatabase::build_match_expression(tree.get<std::string>("lsh", ""));
        request.confidence = tree.get<double>("confidence", 100.0);
        request.hitcount = tree.get<int>("hitcount", -1);
    } else {
        // Other types, including the -1 of a request without search_type, are treated as clause
        // searches and need both SQL texts.
        FileSearchDatabase builder;
        bool present = false;
        // Takes the walk's bindings, which are then dropped: walk binds request.bindings, so both
        // builders have to agree on names and values.
        FileSearchDatabase::Bindings same;
        if (builder.build_clause_search_sql(tree, present, request.sql, request.bindings) != 0 || !present ||
            builder.build_clause_walk_sql(tree, present, request.walk_sql, same) != 0 || !present) {
            std::fprintf(stderr, "bench: no clause in %s\n", json.c_str());
            std::exit(1);
        }
    }
    // Derived from sql, so it has to follow the branches above.
    request.previous_sql = previous_search_sql(request.sql, request.search_type);
    return request;
}

RawSearchPeer::RawSearchPeer(const std::string& main_path, const std::string& vector_path)
    : _main(open_database(main_path)), _vector(open_database(vector_path)) {}

RawSearchPeer::~RawSearchPeer() {
    // sqlite3_close refuses while statements are open, so the methods finalize theirs before
    // returning.
    sqlite3_close(_vector);
    sqlite3_close(_main);
}

// Columns 1 to 6 have the same positions in the picture queries; local_mtime does not, hence its
// parameter.
void RawSearchPeer::read_columns(sqlite3_stmt* statement, int local_mtime_column, Row& row) {
    row.file_name = text(statement, 1);
    row.fid = sqlite3_column_int64(statement, 2);
    row.md5 = text(statement, 3);
    row.size = sqlite3_column_int64(statement, 4);
    row.category = sqlite3_column_int(statement, 5);
    row.mtime = sqlite3_column_int64(statement, 6);
    row.local_mtime = sqlite3_column_int64(statement, local_mtime_column);
}

long long RawSearchPeer::pictures(const std::string& sql, const FileSearchDatabase::Bindings& bindings,
                                  const PreparedRequest& request) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(_main, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK || !bind(statement, bindings) ||
        !bind_page(statement, request)) {
        // After a failed prepare the pointer is null, which sqlite3_finalize accepts.
        sqlite3_finalize(statement);
        return -1;
    }
    _rows.clear();
    bool count = request.search_type == 3;
    int ret;
    while ((ret = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        // An aggregate without GROUP BY yields one row even when nothing matches, so a count
        // search returns 1, not the total. The NULL sum of an empty set reads as 0.
        if (count) {
            row.fid = sqlite3_column_int64(statement, 0);
            row.size = sqlite3_column_int64(statement, 1);
            _rows.push_back(row);
            continue;
        }
        row.server_path = text(statement, 0);
        // Applied after the SQL limit, so a page can come back shorter than total_count.
        if (FileSearchDatabase::is_workspace_file(row.server_path)) {
            continue;
        }
        read_columns(statement, request.search_type == 4 ? 8 : 7, row);
        row.date_taken = request.search_type == 4 ? sqlite3_column_int64(statement, 7) : 0;
        _rows.push_back(row);
    }
    sqlite3_finalize(statement);
    // The last step's code tells a finished query from one that broke off midway.
    return ret == SQLITE_DONE ? static_cast<long long>(_rows.size()) : -1;
}

// The engine's walk for a page that starts at a date's first picture (the
// generated queries' first pages): the rows to the first date after the page,
// each date's pictures turned around.
long long RawSearchPeer::walk(const PreparedRequest& request) {
    sqlite3_stmt* statement = nullptr;
    // total_count is not bound here; the loop below ends the page itself.
    if (sqlite3_prepare_v2(_main, request.walk_sql.c_str(), -1, &statement, nullptr) != SQLITE_OK ||
        !bind(statement, request.bindings) ||
        sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":start_index"), request.start_index) !=
            SQLITE_OK) {
        sqlite3_finalize(statement);
        return -1;
    }
    _rows.clear();
    const size_t page = static_cast<size_t>(request.total_count);
    int ret;
    while ((ret = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        row.date_taken = sqlite3_column_int64(statement, 8);
        // A full page is not enough, because the last date must be complete before it is turned
        // around. With a page of 3 and dates 9, 8a, 8b, 8c, 7, the row 8c is still taken and 7
        // stops the loop.
        if (_rows.size() >= page && row.date_taken != _rows[page - 1].date_taken) {
            // Marks the early stop as success for the check below.
            ret = SQLITE_DONE;
            break;
        }
        row.server_path = text(statement, 0);
        read_columns(statement, 7, row);
        _rows.push_back(row);
    }
    sqlite3_finalize(statement);
    if (ret != SQLITE_DONE) {
        return -1;
    }
    // Rows of one date are adjacent, so each run [begin, end) is reversed in place while the dates
    // keep their order.
    for (size_t begin = 0; begin < _rows.size();) {
        size_t end = begin + 1;
        while (end < _rows.size() && _rows[end].date_taken == _rows[begin].date_taken) {
            ++end;
        }
        std::reverse(_rows.begin() + static_cast<std::ptrdiff_t>(begin),
                     _rows.begin() + static_cast<std::ptrdiff_t>(end));
        begin = end;
    }
    // Cut only after reversing: 9, 8a, 8b, 8c became 9, 8c, 8b, 8a, and the page is 9, 8c, 8b.
    // Cutting first would have lost 8c.
    _rows.resize(std::min(_rows.size(), page));
    // Workspace files go last so that they still use up places on the page, as they do under the
    // SQL limit in pictures.
    _rows.erase(std::remove_if(_rows.begin(), _rows.end(),
                               [](const Row& row) { return FileSearchDatabase::is_workspace_file(row.server_path); }),
                _rows.end());
    return static_cast<long long>(_rows.size());
}

// Runs on the vector connection and keeps the ids in the order the query returns them.
std::vector<long long> RawSearchPeer::similar(const PreparedRequest& request) {
    std::vector<long long> fids;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(_vector, request.sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return fids;
    }
    sqlite3_bind_text(statement, sqlite3_bind_parameter_index(statement, ":vector"), request.vector_text.c_str(), -1,
                      SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":hitcount"), request.hitcount);
    sqlite3_bind_text(statement, sqlite3_bind_parameter_index(statement, ":lsh"), request.match_expression.c_str(), -1,
                      SQLITE_TRANSIENT);
    sqlite3_bind_double(statement, sqlite3_bind_parameter_index(statement, ":confidence"), request.confidence);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        fids.push_back(sqlite3_column_int64(statement, 0));
    }
    sqlite3_finalize(statement);
    return fids;
}

long long RawSearchPeer::run(const PreparedRequest& request, bool previous) {
    // walk_sql is filled for clause searches only, so a non-empty text selects the walk.
    if (!previous && !request.walk_sql.empty()) {
        return walk(request);
    }
    if (request.search_type != 2) {
        return pictures(previous ? request.previous_sql : request.sql, request.bindings, request);
    }
    // A similarity search takes two steps on two connections, and `previous` changes neither of
    // them.
    std::vector<long long> fids = similar(request);
    if (fids.empty()) {
        return 0;
    }
    // These bindings belong to the query built from the ids; request.bindings stays unused on this
    // path.
    FileSearchDatabase::Bindings bindings;
    std::string sql = FileSearchDatabase::build_fid_search_sql(fids, bindings);
    return pictures(sql, bindings, request);
}

std::string RawSearchPeer::plan(const PreparedRequest& request, bool previous) {
    // For a similarity search this explains the vector query alone, not the picture query that
    // follows it.
    sqlite3* db = request.search_type == 2 ? _vector : _main;
    const std::string& sql = previous                   ? request.previous_sql
                             : request.walk_sql.empty() ? request.sql
                                                        : request.walk_sql;
    std::string out;
    sqlite3_stmt* statement = nullptr;
    // The parameters stay unbound, since EXPLAIN QUERY PLAN describes the statement without
    // running it. On failure the caller gets SQLite's message in place of a plan.
    if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return sqlite3_errmsg(db);
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // Column 3 holds the readable detail of a plan step.
        out += "  " + text(statement, 3) + "\n";
    }
    sqlite3_finalize(statement);
    return out;
}

}  // namespace lumivex_bench
