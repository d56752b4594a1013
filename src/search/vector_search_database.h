#ifndef LUMIVEX_SEARCH_VECTOR_SEARCH_DATABASE_H
#define LUMIVEX_SEARCH_VECTOR_SEARCH_DATABASE_H

#include <string>
#include <vector>

#include <boost/core/noncopyable.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>

#include "base/database/database_connection.h"
#include "base/database/database_statement.h"

struct sqlite3;

namespace quendra {
namespace drovik {
namespace lumivex {

// Finds the pictures whose feature vector is close to a query vector, through
// the LSH codes of picvector.db's full-text table and "lshsearch". Lives only
// inside a FileSearchDatabase and is used by that store's borrower alone.
class VectorSearchDatabase : private boost::noncopyable {
public:
    // The similarity query, binding ":vector", ":hitcount", ":lsh" and
    // ":confidence"; at most 1000 ids.
    static const char* const kSimilaritySql;

    VectorSearchDatabase();
    virtual ~VectorSearchDatabase();

    // Opens picvector.db; the key arguments are not used (no database is keyed).
    int initialize(const char* path, const void* key, int key_len);
    int close();
    // Null while closed.
    sqlite3* native_connection() const;

    // Fills `fids` with the rowids scoring above "confidence", most similar
    // first. A request that does not qualify ("confidence" above 1.0,
    // "hitcount" not above 0, no code in "lsh", no "vector") gives 0 and no
    // ids without running SQL; a failed query gives its code (ids read before
    // the failure stay).
    int execute_search(const boost::property_tree::ptree& request, std::vector<long long>& fids);
    int enum_file_items(std::vector<long long>& fids, base::database::SqliteStatement& statement);

    // The full-text expression for "#"-separated codes: every non-empty code
    // as an FTS5 string, so that codes that look like FTS5 syntax match as
    // codes, joined by " OR ". Empty when there is no code.
    static std::string build_match_expression(const std::string& lsh);
    // The "vector" member as the bracketed number list that "lshsearch" reads.
    static std::string build_vector_text(const boost::property_tree::ptree& request);

private:
    boost::shared_ptr<base::database::SqliteConnection> _connection;
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
