#ifndef LUMIVEX_BENCH_SUPPORT_PREVIOUS_SEARCH_SQL_H
#define LUMIVEX_BENCH_SUPPORT_PREVIOUS_SEARCH_SQL_H

#include <string>

namespace lumivex_bench {

// The SQL the previous version of the engine ran for the same request, with
// the same parameters: its tag sub-selects joined every relation row to its
// tag, its screenshot searches joined every relation row and sorted, and its
// pictures of one date came in the date index's order. `sql` is the engine's
// SQL for a request of `search_type`. Aborts when the text is not one the
// engine writes.
std::string previous_search_sql(const std::string& sql, int search_type);

// The previous version's screenshot searches.
extern const char kPreviousScreenshotCountSql[];
extern const char kPreviousScreenshotListSql[];

}  // namespace lumivex_bench

#endif
