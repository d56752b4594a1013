#ifndef LUMIVEX_WEBURL_DOCUMENT_FIELDS_H
#define LUMIVEX_WEBURL_DOCUMENT_FIELDS_H

#include <cstdint>
#include <list>
#include <string>

#include <boost/property_tree/ptree.hpp>

namespace quendra {
namespace drovik {
namespace weburl {

// Reads the top-level keys of a client JSON document by the documents' rules:
// every scalar is taken as its text, an integer is a JSON number or a string
// of decimal digits, a boolean is true, false, 1 or 0. An absent key leaves
// the target untouched and counts as success; a value that does not convert
// (or an object or array where a scalar belongs) answers false and leaves a
// description that names the key and the expected kind but never the value,
// since the documents carry the session's secrets.
class DocumentFields {
public:
    // False (with failure() set) for a text that is not one JSON object.
    bool parse(const std::string& text);

    bool has(const char* key) const;
    bool text(const char* key, std::string& out);
    bool integer(const char* key, int32_t& out);
    bool unsigned_integer(const char* key, uint32_t& out);
    bool boolean(const char* key, bool& out);
    // An array replaces out with its elements' texts; any other value empties it.
    bool text_list(const char* key, std::list<std::string>& out);

    const std::string& failure() const { return _failure; }

private:
    bool scalar(const char* key, const char* kind, const boost::property_tree::ptree*& node);
    bool number(const char* key, const char* kind, int64_t min, int64_t max, int64_t& out, bool& present);
    bool fail(const char* key, const char* kind);

    boost::property_tree::ptree _doc;
    std::string _failure;
};

// Decimal digits, with a leading '-' only when min is negative; no blank, '+',
// fraction or exponent; the value within min and max.
bool parse_decimal(const std::string& text, int64_t min, int64_t max, int64_t& out);

}  // namespace weburl
}  // namespace drovik
}  // namespace quendra

#endif
