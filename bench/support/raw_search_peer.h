#ifndef LUMIVEX_BENCH_SUPPORT_RAW_SEARCH_PEER_H
#define LUMIVEX_BENCH_SUPPORT_RAW_SEARCH_PEER_H

#include <sqlite3.h>

#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "search/file_search_database.h"

namespace lumivex_bench {

// The engine's statements for one request: the same SQL texts with the same
// values, taken from the engine's own builders once, outside the timing.
struct PreparedRequest {
    int search_type = -1;
    int start_index = 0;
    int total_count = 100;
    // Clause searches, screenshot searches: one picture query. Similarity: the
    // vector query, then the picture query built from its ids.
    std::string sql;
    // Clause searches: the query the engine runs, in the date index's order,
    // whose pictures of one date the peer turns around as the engine does
    // (`sql` is the same search in SQLite's order of ties).
    std::string walk_sql;
    // What the previous version of the engine ran instead (the same vector
    // query and picture query for a similarity search).
    std::string previous_sql;
    quendra::drovik::lumivex::FileSearchDatabase::Bindings bindings;
    std::string vector_text;
    std::string match_expression;
    double confidence = 0.0;
    int hitcount = 0;
};

PreparedRequest prepare_request(const std::string& json);

// The same SQL run through the plain SQLite C API on the same files: prepared
// for each request as the engine does, parameters bound by name, columns read
// by position into plain values.
class RawSearchPeer {
public:
    RawSearchPeer(const std::string& main_path, const std::string& vector_path);
    ~RawSearchPeer();
    RawSearchPeer(const RawSearchPeer&) = delete;
    RawSearchPeer& operator=(const RawSearchPeer&) = delete;

    // The number of pictures found; -1 on an SQLite failure. `previous` runs
    // the previous version's SQL.
    long long run(const PreparedRequest& request, bool previous = false);
    // The ids of a similarity query, most similar first.
    std::vector<long long> similar(const PreparedRequest& request);
    // EXPLAIN QUERY PLAN of the request's SQL (or the previous version's) on the main file.
    std::string plan(const PreparedRequest& request, bool previous = false);

private:
    struct Row {
        std::string server_path;
        std::string file_name;
        std::string md5;
        long long fid;
        long long size;
        long long mtime;
        long long local_mtime;
        long long date_taken;
        int category;
    };
    // A picture row's columns after server_path, read by position.
    static void read_columns(sqlite3_stmt* statement, int local_mtime_column, Row& row);
    long long walk(const PreparedRequest& request);
    long long pictures(const std::string& sql, const quendra::drovik::lumivex::FileSearchDatabase::Bindings& bindings,
                       const PreparedRequest& request);

    sqlite3* _main;
    sqlite3* _vector;
    std::vector<Row> _rows;
};

}  // namespace lumivex_bench

#endif
