/*
 * Finds the ids of pictures whose stored vectors are close to the one in a request. execute_search
 * reads the thresholds, codes and vector from the JSON tree, binds them to one fixed statement and
 * collects the matching rowids, best cosine first, at most 1000 of them. The connection lives as
 * long as the object and has to be opened by initialize before a search; each search prepares and
 * closes its own statement.
 */
#include "search/vector_search_database.h"

#include <sqlite3.h>

#include <exception>
#include <locale>

#include <boost/optional.hpp>

#include "base/log.h"
#include "base/util.h"
#include "search/request_value.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using base::database::SqliteConnection;
using base::database::SqliteStatement;
using boost::property_tree::ptree;

// Column 1 of lsh_code_table is its `vector` column. Every value, the codes
// and the vector included, is bound.
const char* const VectorSearchDatabase::kSimilaritySql =
    "SELECT rowid, lshsearch(lsh_code_table, :vector, 1, :hitcount) AS cosine FROM lsh_code_table "
    "WHERE lsh MATCH :lsh AND cosine > :confidence ORDER BY cosine DESC LIMIT 1000";

VectorSearchDatabase::VectorSearchDatabase() : _connection(new SqliteConnection()) {}

VectorSearchDatabase::~VectorSearchDatabase() {}

int VectorSearchDatabase::initialize(const char* path, const void* /*key*/, int /*key_len*/) {
    LVX_CHECK_RETURN(path != nullptr, 1);
    LVX_CHECK_RETURN(_connection, 1);
    return _connection->initialize(true, path, nullptr, 0);
}

int VectorSearchDatabase::close() {
    LVX_CHECK_RETURN(_connection, 1);
    return _connection->close();
}

sqlite3* VectorSearchDatabase::native_connection() const {
    LVX_CHECK_RETURN(_connection, nullptr);
    return _connection->native_connection();
}

// The codes, separated by '#', become quoted phrases of which one match is enough: 12ab#34cd gives
// "12ab" OR "34cd".
std::string VectorSearchDatabase::build_match_expression(const std::string& lsh) {
    std::string expression;
    std::vector<std::string> codes = base::util::split_string(lsh, '#');
    for (const std::string& code : codes) {
        if (!expression.empty()) {
            expression += " OR ";
        }
        expression += '"';
        for (char c : code) {
            // A quote inside a phrase is written twice, so a"b becomes "a""b". Binding alone would
            // not do, since MATCH parses the bound text and a lone quote would end the phrase
            // early.
            if (c == '"') {
                expression += '"';
            }
            expression += c;
        }
        expression += '"';
    }
    return expression;
}

std::string VectorSearchDatabase::build_vector_text(const ptree& request) {
    boost::optional<const ptree&> vector = request.get_child_optional("vector");
    if (!vector) {
        return std::string();
    }
    std::string text = base::util::convert_ptree_to_string(*vector);
    std::string numbers;
    numbers.reserve(text.size());
    // Only these four characters go; commas and everything else stay, so {"":"0.5","":"0.25"}
    // becomes 0.5,0.25.
    for (char c : text) {
        if (c != '{' && c != '}' && c != '"' && c != ':') {
            numbers += c;
        }
    }
    return numbers;
}

int VectorSearchDatabase::execute_search(const ptree& request, std::vector<long long>& fids) {
    LVX_CHECK_RETURN(!request.empty(), 1);
    // Both defaults fail the range test below, so a request lacking either member finds nothing
    // and still returns 0.
    double confidence = 100.0;
    int hitcount = -1;
    std::string expression;
    std::string vector_text;
    // A member that does not convert throws; it is caught here and turned into 1, with fids
    // untouched.
    try {
        // The host application may have set a global locale with another decimal point.
        boost::property_tree::stream_translator<char, std::char_traits<char>, std::allocator<char>, double> classic(
            std::locale::classic());
        confidence = request_value<double>(request, "confidence", 100.0, classic);
        hitcount = request_value<int>(request, "hitcount", -1);
        expression = build_match_expression(request_value<std::string>(request, "lsh", std::string()));
        vector_text = build_vector_text(request);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "VectorSearchDatabase::execute_search %s", e.what());
        return 1;
    }
    // A NaN confidence fails this test as well and searches nothing.
    if (!(confidence <= 1.0) || hitcount <= 0 || expression.empty() || vector_text.empty()) {
        return 0;
    }

    SqliteStatement statement(_connection);
    int ret = statement.prepare(kSimilaritySql);
    // Each step runs only after the previous one returned 0, so the first failing code is what the
    // caller gets, and the statement is closed on either path.
    if (ret == 0) {
        ret = statement.bind_string(":vector", vector_text.c_str());
    }
    if (ret == 0) {
        ret = statement.bind_int32(":hitcount", hitcount);
    }
    if (ret == 0) {
        ret = statement.bind_string(":lsh", expression.c_str());
    }
    if (ret == 0) {
        ret = statement.bind_double(":confidence", confidence);
    }
    if (ret == 0) {
        ret = enum_file_items(fids, statement);
    }
    statement.close();
    return ret;
}

// Appends in row order, which keeps the ranking. Ids read before a failing step or read stay in
// fids, so the return code must be checked before the list is taken as complete.
int VectorSearchDatabase::enum_file_items(std::vector<long long>& fids, SqliteStatement& statement) {
    int ret = 0;
    while ((ret = statement.exec()) == SQLITE_ROW) {
        long long fid = 0;
        int read = statement.get_int64("rowid", fid);
        if (read != 0) {
            LVX_ASSERT_FAIL();
            return read;
        }
        fids.push_back(fid);
    }
    if (ret != SQLITE_DONE) {
        LVX_ASSERT_FAIL();
        return ret;
    }
    return 0;
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
