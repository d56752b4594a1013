#ifndef LUMIVEX_UPDATER_STORE_RECORD_H
#define LUMIVEX_UPDATER_STORE_RECORD_H

#include <string>
#include <unordered_map>
#include <vector>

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
boost::property_tree::ptree* find_child(boost::property_tree::ptree& record, const char* key);

// The same conversions of a child already found (null for a missing key);
// `key` names it in the exception.
long long int64_value(const boost::property_tree::ptree* child, const char* key);
int int32_value(const boost::property_tree::ptree* child, const char* key);
bool bool_value(const boost::property_tree::ptree* child, const char* key);
// The child's text, or an empty one for a missing key; valid while the record is.
const std::string& text_value(const boost::property_tree::ptree* child);

// The children of a fixed list of keys, found in one pass over a record: for
// every key the child find_child gives. For the records with dozens of keys,
// where a lookup per key would cost more than the write itself.
class RecordKeys {
public:
    explicit RecordKeys(const std::vector<const char*>& keys);

    size_t size() const { return _keys.size(); }
    // Fills out[0 .. size()) in the order of the keys.
    void find(const boost::property_tree::ptree& record, const boost::property_tree::ptree** out) const;

private:
    std::vector<const char*> _keys;
    std::unordered_map<std::string, size_t> _slots;
};

}  // namespace store_record
}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
