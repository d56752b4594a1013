#include "updater/store_record.h"

#include <algorithm>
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

ptree* find_child(ptree& record, const char* key) {
    return const_cast<ptree*>(find_child(static_cast<const ptree&>(record), key));
}

long long int64_value(const ptree* child, const char* key) {
    long long value = 0;
    if (child != nullptr && !parse_int64(child->data(), value)) {
        throw_bad_value(key);
    }
    return value;
}

int int32_value(const ptree* child, const char* key) {
    int value = 0;
    if (child != nullptr && !parse_int32(child->data(), value)) {
        throw_bad_value(key);
    }
    return value;
}

bool bool_value(const ptree* child, const char* key) {
    bool value = false;
    if (child != nullptr && !parse_bool(child->data(), value)) {
        throw_bad_value(key);
    }
    return value;
}

const std::string& text_value(const ptree* child) {
    // Never destroyed: queue threads still running at process exit read it.
    static const std::string& empty = *new std::string();
    return child != nullptr ? child->data() : empty;
}

long long get_int64(const ptree& record, const char* key) { return int64_value(find_child(record, key), key); }

int get_int32(const ptree& record, const char* key) { return int32_value(find_child(record, key), key); }

bool get_bool(const ptree& record, const char* key) { return bool_value(find_child(record, key), key); }

std::string get_text(const ptree& record, const char* key) { return text_value(find_child(record, key)); }

RecordKeys::RecordKeys(const std::vector<const char*>& keys) : _keys(keys) {
    for (size_t i = 0; i < _keys.size(); ++i) {
        _slots.emplace(_keys[i], i);
    }
}

void RecordKeys::find(const ptree& record, const ptree** out) const {
    std::fill(out, out + _keys.size(), nullptr);
    std::vector<size_t> repeated;
    for (const ptree::value_type& child : record) {
        std::unordered_map<std::string, size_t>::const_iterator slot = _slots.find(child.first);
        if (slot == _slots.end()) {
            continue;
        }
        if (out[slot->second] == nullptr) {
            out[slot->second] = &child.second;
        } else {
            repeated.push_back(slot->second);
        }
    }
    // A repeated key: the child the record's own lookup gives.
    for (size_t slot : repeated) {
        out[slot] = find_child(record, _keys[slot]);
    }
}

}  // namespace store_record
}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
