#ifndef LUMIVEX_SEARCH_FILE_SEARCH_DATABASE_H
#define LUMIVEX_SEARCH_FILE_SEARCH_DATABASE_H

#include <string>
#include <vector>

#include <boost/core/noncopyable.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>

#include "base/database/database_connection.h"
#include "base/database/database_statement.h"
#include "search/search_answer.h"
#include "search/vector_search_database.h"

struct sqlite3;

namespace quendra {
namespace drovik {
namespace lumivex {

// Answers the host's picture searches (a JSON request) from lumivex.db, and
// similarity searches through its VectorSearchDatabase on picvector.db. A
// store of the search pool: used by one borrower at a time, no statement kept
// between calls. Results are 0 or an SQLite code, 1 for bad input or a failed
// check (logged).
//
// No text of the request ever becomes SQL text: words and time bounds are
// bound parameters, named by the clause builders in a Bindings list.
class FileSearchDatabase : private boost::noncopyable {
public:
    // The values the clause builders name in their SQL, bound before the
    // statement runs.
    class Bindings {
    public:
        struct Value {
            std::string name;
            bool is_text;
            std::string text;
            long long number;
        };

        // Each returns the parameter's name (":p<n>") to write into the SQL.
        std::string add_text(const std::string& value);
        std::string add_int64(long long value);
        int bind_all(base::database::SqliteStatement& statement) const;
        const std::vector<Value>& values() const { return _values; }

    private:
        std::string next_name() const;

        std::vector<Value> _values;
    };

    // The request's "search_type"; any other value asks for a clause search.
    enum SearchType {
        SEARCH_TYPE_SIMILARITY = 2,
        SEARCH_TYPE_SCREENSHOT_COUNT = 3,
        SEARCH_TYPE_SCREENSHOT_LIST = 4,
    };

    FileSearchDatabase();
    virtual ~FileSearchDatabase();

    // Opens lumivex.db at `path` and the vector database beside it (the file
    // name's "lumivex.db" replaced by "picvector.db"); the key arguments are
    // not used. The vector database's own result is not looked at: a missing
    // one fails only the similarity searches.
    int initialize(const char* path, const void* key, int key_len);
    int close();
    boost::shared_ptr<base::database::SqliteConnection> native_connection();
    // The vector database's handle, so that the pool's close interrupts a
    // similarity search as well.
    sqlite3* native_side_connection() const;

    // The entry point: `search_type` is set to -1, then to the request's type.
    // 0 also when the request names nothing to search (no rows). 1 (logged
    // with the sizes) for more than 1 MiB of text, or more than 1,000 words,
    // time ranges or similarity codes in one request.
    int execute_search(const std::string& query, SearchAnswer& results, int& search_type);
    // The same, the rows as result objects (appended).
    int execute_search(const std::string& query, std::vector<boost::property_tree::ptree>& results,
                       int& search_type);
    int execute_search_by_fid(unsigned start_index, unsigned total_count, const std::vector<long long>& fids,
                              SearchAnswer& results);
    int execute_search_screenshot_count(SearchAnswer& results);
    int execute_search_screenshot_list(unsigned start_index, unsigned total_count, SearchAnswer& results);

    // The SQL of the screenshot searches (paged by ":start_index" and
    // ":total_count", the list only).
    static const char* const kScreenshotCountSql;
    static const char* const kScreenshotListSql;

    // The picture query of a clause search, with its values; `present` is
    // false (and nothing is to be queried) when the request names no clause.
    // The page is bound to ":start_index" and ":total_count".
    int build_clause_search_sql(const boost::property_tree::ptree& request, bool& present, std::string& sql,
                                Bindings& bindings);
    // The same query in the date index's own order, from ":start_index" to the
    // end, which the search reads to the first date after the page and then
    // turns each date's pictures around.
    int build_clause_walk_sql(const boost::property_tree::ptree& request, bool& present, std::string& sql,
                              Bindings& bindings);
    // The picture query for the ids of a similarity search, paged the same way.
    static std::string build_fid_search_sql(const std::vector<long long>& fids, Bindings& bindings);

    // Clause builders: `present` tells whether a clause was made; 1 (logged)
    // for a request without members or a malformed member.
    int get_time_search_sql(const boost::property_tree::ptree& request, bool& present, std::string& sql,
                            Bindings& bindings);
    int get_people_and_things_search_sql(const boost::property_tree::ptree& request, bool& present,
                                         std::string& sql, Bindings& bindings);
    int get_location_search_sql(const boost::property_tree::ptree& request, const bool& people_or_things_present,
                                bool& present, std::string& sql, Bindings& bindings);
    int get_face_remark_search_sql(const boost::property_tree::ptree& request, bool& present, std::string& sql,
                                   Bindings& bindings);

    // " ( " + sql + " ) ", an empty text stays empty.
    static void add_sql_parentheses(std::string& sql);
    // Rows of a picture query into the answer; workspace files are left
    // out. 0 at the end of the rows, else the failing read's or step's code.
    int enum_file_items(SearchAnswer& results, base::database::SqliteStatement& statement);
    int enum_file_items_with_datetaken(SearchAnswer& results, base::database::SqliteStatement& statement);
    static bool is_workspace_file(const std::string& server_path);
    // The vector database's path for a lumivex.db path.
    static std::string vector_database_path(const std::string& path);

private:
    int execute_clause_search(const boost::property_tree::ptree& request, int start_index, int total_count,
                              SearchAnswer& results);
    // The conditions of the clause search's query, which the two orders below share.
    int build_clause_conditions(const boost::property_tree::ptree& request, bool& present, std::string& where,
                                Bindings& bindings);
    int run_clause_walk(const std::string& sql, const Bindings& bindings, int start_index, int total_count,
                        SearchAnswer& results, bool& walked);
    int run_picture_query(const std::string& sql, const Bindings& bindings, unsigned start_index,
                          unsigned total_count, SearchAnswer& results);
    int read_file_items(SearchAnswer& results, base::database::SqliteStatement& statement, bool with_date_taken);

    boost::shared_ptr<base::database::SqliteConnection> _connection;
    VectorSearchDatabase _vector_search;
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
