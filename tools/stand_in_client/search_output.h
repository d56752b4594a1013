#ifndef LUMIVEX_TOOLS_STAND_IN_CLIENT_SEARCH_OUTPUT_H
#define LUMIVEX_TOOLS_STAND_IN_CLIENT_SEARCH_OUTPUT_H

// The stand-in client's searches: queries files in, answers shown.

#include <string>
#include <vector>

struct Query {
    std::string title;
    std::string json;
};

// A queries file holds one JSON query per line; a line "# words" titles the
// query after it; blank lines are skipped.
bool read_queries(const std::string& path, std::vector<Query>& queries);

// Re-indents valid JSON text, two blanks a level.
std::string pretty_json(const std::string& text);

// The rows of the answer's "result" array as texts, and its "search_type".
std::vector<std::string> result_rows(const std::string& text, std::string& search_type);

// A long query (a similarity query carries its whole vector) is shown cut.
std::string shown_query(const std::string& json);

// 20000 as "20,000".
std::string grouped(long long value);

#endif
