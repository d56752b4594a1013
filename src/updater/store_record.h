#ifndef LUMIVEX_UPDATER_STORE_RECORD_H
#define LUMIVEX_UPDATER_STORE_RECORD_H

#include <string>

#include <boost/property_tree/ptree.hpp>

namespace quendra {
namespace drovik {
namespace lumivex {
namespace store_record {

// Conversions of a record value's text the way the diff processors write
// them: surrounding white space is allowed; integers are an optional sign and
// decimal digits within the type's range; booleans are "0", "1", "true" or
// "false". False leaves `out` unchanged.
bool parse_int64(const std::string& text, long long& out);
bool parse_int32(const std::string& text, int& out);
bool parse_bool(const std::string& text, bool& out);

// The direct child `key` of a record. A missing key gives 0, false or "";
// a present value that does not convert throws std::runtime_error naming the
// key (ptree's own get with a default would hide it). A subtree reads as its
// own text, which is empty for JSON objects and arrays.
long long get_int64(const boost::property_tree::ptree& record, const char* key);
int get_int32(const boost::property_tree::ptree& record, const char* key);
bool get_bool(const boost::property_tree::ptree& record, const char* key);
std::string get_text(const boost::property_tree::ptree& record, const char* key);

// The direct child `key`, or null.
const boost::property_tree::ptree* find_child(const boost::property_tree::ptree& record, const char* key);

}  // namespace store_record
}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
