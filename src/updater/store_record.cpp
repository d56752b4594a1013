#include "updater/store_record.h"

#include <climits>
#include <stdexcept>

#include "base/util.h"

namespace quendra {
namespace drovik {
namespace lumivex {
namespace store_record {

namespace {

using boost::property_tree::ptree;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The text without surrounding white space, as [begin, end).
void trim(const std::string& text, size_t& begin, size_t& end) {
    begin = 0;
    end = text.size();
    while (begin < end && is_space(text[begin])) {
        ++begin;
    }
    while (end > begin && is_space(text[end - 1])) {
        --end;
    }
}

bool parse_integer(const std::string& text, long long low, long long high, long long& out) {
    size_t begin = 0;
    size_t end = 0;
    trim(text, begin, end);
    return base::util::parse_decimal_integer(text, begin, end, low, high, out);
}

[[noreturn]] void throw_bad_value(const char* key) {
    throw std::runtime_error(std::string("conversion of data to type failed: ") + key);
}

}  // namespace

bool parse_int64(const std::string& text, long long& out) { return parse_integer(text, LLONG_MIN, LLONG_MAX, out); }

bool parse_int32(const std::string& text, int& out) {
    long long value = 0;
    if (!parse_integer(text, INT_MIN, INT_MAX, value)) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

bool parse_bool(const std::string& text, bool& out) {
    size_t begin = 0;
    size_t end = 0;
    trim(text, begin, end);
    std::string word = text.substr(begin, end - begin);
    if (word == "1" || word == "true") {
        out = true;
        return true;
    }
    if (word == "0" || word == "false") {
        out = false;
        return true;
    }
    return false;
}

const ptree* find_child(const ptree& record, const char* key) {
    ptree::const_assoc_iterator it = record.find(key);
    return it == record.not_found() ? nullptr : &it->second;
}

long long get_int64(const ptree& record, const char* key) {
    const ptree* child = find_child(record, key);
    long long value = 0;
    if (child != nullptr && !parse_int64(child->data(), value)) {
        throw_bad_value(key);
    }
    return value;
}

int get_int32(const ptree& record, const char* key) {
    const ptree* child = find_child(record, key);
    int value = 0;
    if (child != nullptr && !parse_int32(child->data(), value)) {
        throw_bad_value(key);
    }
    return value;
}

bool get_bool(const ptree& record, const char* key) {
    const ptree* child = find_child(record, key);
    bool value = false;
    if (child != nullptr && !parse_bool(child->data(), value)) {
        throw_bad_value(key);
    }
    return value;
}

std::string get_text(const ptree& record, const char* key) {
    const ptree* child = find_child(record, key);
    return child != nullptr ? child->data() : std::string();
}

}  // namespace store_record
}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
