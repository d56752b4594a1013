#ifndef LUMIVEX_FTS5_EXT_FTS5_LSHSEARCH_H
#define LUMIVEX_FTS5_EXT_FTS5_LSHSEARCH_H

#include <sqlite3.h>

namespace quendra {
namespace drovik {
namespace base {
namespace database {

// The FTS5 auxiliary function "lshsearch":
//   lshsearch(table, query_vector [, column [, min_hits [, dimension]]])
// with defaults column 1, min_hits 6, dimension 256 (a NULL argument takes its
// default). Scores the current row's vector text in `column` against the query
// vector, both comma-separated decimal numbers, each optionally in brackets:
// 1 - s*s/4 with s the sum of squared differences. 0.0 when the row matched
// fewer than min_hits phrase instances, dimension is not above 0, the query is
// NULL, the texts hold different counts of numbers, none, or more than
// `dimension`.
void sqlite3Fts5LSHSearchFunction(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int arg_count,
                                  sqlite3_value** args);

// 1 - s*s/4 over two arrays of equal length n > 0; 0.0 otherwise.
double calCos(const double* a, int n, const double* b, int m);

// Reads the numbers of `text` (exactly `len` bytes: an optional "[", pieces
// separated by ",", an optional "]" that ends the list) into `out`. Empty
// pieces are skipped; a piece that is no number reads as 0.0. The decimal point
// is always '.', whatever the locale. Returns how many were read, or -1 when
// there are more than `capacity` (nothing is written past it).
int getNumberFromString(const char* text, int len, double* out, int capacity);

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
