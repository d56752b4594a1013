#ifndef LUMIVEX_BASE_UTIL_H
#define LUMIVEX_BASE_UTIL_H

#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

namespace quendra {
namespace drovik {
namespace base {
namespace util {

// ---- JSON text and property trees ------------------------------------------
// Compact JSON: no indentation, no trailing newline. Values are JSON strings,
// a node whose children all have empty keys is an array (also at the root).
// Empty string when the tree cannot be written as JSON.
std::string convert_ptree_to_string(const boost::property_tree::ptree& tree);

// "[" + the elements' texts joined by "," + "]"; elements that fail are left out.
std::string convert_vector_ptree_to_string(const std::vector<boost::property_tree::ptree>& trees);

// Empty tree for empty or unreadable text. The text itself is never logged.
boost::property_tree::ptree convert_string_to_ptree(const std::string& text);

// The same, telling an unreadable text (false, parser message in *error) from
// a readable one. An empty text reads as an empty tree.
bool convert_string_to_ptree(const std::string& text, boost::property_tree::ptree& out,
                             std::string* error = nullptr);

// Appends a copy of every child's subtree, in order; the vector is not cleared.
bool convert_ptrees_to_vector(const boost::property_tree::ptree& tree,
                              std::vector<boost::property_tree::ptree>& out);

// ---- Byte-string helpers -----------------------------------------------------
std::vector<std::string> split_string(const std::string& text, char separator);
void string_replace(std::string& text, const char* pattern, const char* replacement);
bool has_special_character(const std::string& path);
std::string to_lower_utf8(const std::string& text);
std::string convert_to_system_encoding(std::string utf8_text);
std::string convert_from_system_encoding(std::string system_text);
int string_cpy(std::string text, char** out, int* out_len);
std::string& append_query_field(std::string& list, unsigned flags, unsigned mask, const std::string& field,
                                bool* first);
std::string url_encode(const std::string& text);
std::string url_decode(const std::string& text);
unsigned char from_hex(const unsigned char& digit);
std::string bin_to_str(unsigned char* bytes, int length);
std::string to_lower_hex_string(const char* bytes, unsigned long length);
long long get_min(long long a, long long b);

}  // namespace util
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
