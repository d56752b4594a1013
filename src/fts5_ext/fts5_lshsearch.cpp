#include "fts5_ext/fts5_lshsearch.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace quendra {
namespace drovik {
namespace base {
namespace database {

namespace {

const int kDefaultColumn = 1;
const int kDefaultMinHits = 6;
const int kDefaultDimension = 256;

// The parsed query vector, kept for all rows of one MATCH query. The query
// argument is usually the same for every row; when it is not, it is parsed
// again.
struct LshQuery {
    std::string text;
    int dimension = 0;
    int count = 0;  // numbers in `values`, -1 when more than the dimension
    std::vector<double> values;
    std::vector<double> row;  // work array for the row's numbers
};

void delete_query(void* query) { delete static_cast<LshQuery*>(query); }

double parse_number(const char* first, const char* last) {
    while (first < last && (*first == ' ' || *first == '\t' || *first == '\n' || *first == '\r')) {
        ++first;
    }
    if (first < last && *first == '+') {
        ++first;
    }
    double value = 0.0;
    std::from_chars_result result = std::from_chars(first, last, value);
    return result.ec == std::errc() ? value : 0.0;
}

int int_argument(sqlite3_value** args, int arg_count, int index, int fallback) {
    if (index >= arg_count || sqlite3_value_type(args[index]) == SQLITE_NULL) {
        return fallback;
    }
    return sqlite3_value_int(args[index]);
}

// Room for the numbers of `text`: never more than its pieces, nor the dimension.
int capacity_for(const char* text, int len, int dimension) {
    long long pieces = 1 + std::count(text, text + len, ',');
    return static_cast<int>(std::min<long long>(pieces, dimension));
}

LshQuery* query_for(const Fts5ExtensionApi* api, Fts5Context* fts, const char* text, int len, int dimension,
                    int* error) {
    LshQuery* query = static_cast<LshQuery*>(api->xGetAuxdata(fts, 0));
    if (query != nullptr && query->dimension == dimension && query->text.size() == static_cast<size_t>(len) &&
        std::memcmp(query->text.data(), text, static_cast<size_t>(len)) == 0) {
        return query;
    }
    if (query == nullptr) {
        query = new LshQuery();
        *error = api->xSetAuxdata(fts, query, &delete_query);
        if (*error != SQLITE_OK) {
            // FTS5 has already deleted it.
            return nullptr;
        }
    }
    // The text is kept last, so that a failure half-way leaves no stale match.
    query->text.clear();
    query->dimension = 0;
    query->values.resize(static_cast<size_t>(capacity_for(text, len, dimension)));
    query->count = getNumberFromString(text, len, query->values.data(), static_cast<int>(query->values.size()));
    // A row with more numbers than the query overflows this array and scores
    // 0.0, as does any other count that differs from the query's.
    query->row.resize(static_cast<size_t>(std::max(query->count, 0)));
    query->text.assign(text, static_cast<size_t>(len));
    query->dimension = dimension;
    return query;
}

double score_row(const Fts5ExtensionApi* api, Fts5Context* fts, int arg_count, sqlite3_value** args, int* error) {
    int column = int_argument(args, arg_count, 1, kDefaultColumn);
    int min_hits = int_argument(args, arg_count, 2, kDefaultMinHits);
    int dimension = int_argument(args, arg_count, 3, kDefaultDimension);

    int hits = 0;
    *error = api->xInstCount(fts, &hits);
    if (*error != SQLITE_OK || hits < min_hits || dimension <= 0) {
        return 0.0;
    }
    const char* row_text = nullptr;
    int row_len = 0;
    if (api->xColumnText(fts, column, &row_text, &row_len) != SQLITE_OK || row_text == nullptr) {
        return 0.0;
    }
    if (arg_count < 1 || sqlite3_value_type(args[0]) == SQLITE_NULL) {
        return 0.0;
    }
    if (row_len < 3) {
        return 0.0;
    }
    const char* query_text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    int query_len = sqlite3_value_bytes(args[0]);
    if (query_text == nullptr) {
        *error = SQLITE_NOMEM;
        return 0.0;
    }
    LshQuery* query = query_for(api, fts, query_text, query_len, dimension, error);
    if (query == nullptr || query->count <= 0) {
        return 0.0;
    }
    int row_count = getNumberFromString(row_text, row_len, query->row.data(), static_cast<int>(query->row.size()));
    return calCos(query->values.data(), query->count, query->row.data(), row_count);
}

}  // namespace

double calCos(const double* a, int n, const double* b, int m) {
    if (a == nullptr || b == nullptr || n != m || n <= 0) {
        return 0.0;
    }
    double lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        for (int k = 0; k < 8; ++k) {
            double d = a[i + k] - b[i + k];
            lanes[k] += d * d;
        }
    }
    double s = 0.0;
    for (double lane : lanes) {
        s += lane;
    }
    for (; i < n; ++i) {
        double d = a[i] - b[i];
        s += d * d;
    }
    return 1.0 - s * s / 4.0;
}

int getNumberFromString(const char* text, int len, double* out, int capacity) {
    if (text == nullptr || len <= 0) {
        return 0;
    }
    const char* pos = text;
    const char* end = text + len;
    if (*pos == '[') {
        ++pos;
    }
    int count = 0;
    while (pos < end && *pos != ']') {
        const char* piece_end = pos;
        while (piece_end < end && *piece_end != ',' && *piece_end != ']') {
            ++piece_end;
        }
        if (piece_end > pos) {
            if (count >= capacity) {
                return -1;
            }
            out[count++] = parse_number(pos, piece_end);
        }
        pos = piece_end < end && *piece_end == ',' ? piece_end + 1 : piece_end;
    }
    return count;
}

void sqlite3Fts5LSHSearchFunction(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int arg_count,
                                  sqlite3_value** args) {
    try {
        int error = SQLITE_OK;
        double score = score_row(api, fts, arg_count, args, &error);
        if (error != SQLITE_OK) {
            sqlite3_result_error_code(ctx, error);
            return;
        }
        sqlite3_result_double(ctx, score);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra
