#include "weburl/document_fields.h"

#include <limits>

#include "base/util.h"

namespace quendra {
namespace drovik {
namespace weburl {

namespace {

using boost::property_tree::ptree;

bool is_array(const ptree& node) { return !node.empty() && node.count(std::string()) == node.size(); }

}  // namespace

bool parse_decimal(const std::string& text, int64_t min, int64_t max, int64_t& out) {
    // JSON numbers and digit strings only: no '+', and '-' only where allowed.
    if (!text.empty() && (text[0] == '+' || (text[0] == '-' && min >= 0))) {
        return false;
    }
    long long value = 0;
    if (!base::util::parse_decimal_integer(text, 0, text.size(), min, max, value)) {
        return false;
    }
    out = value;
    return true;
}

bool DocumentFields::parse(const std::string& text) {
    _failure.clear();
    ptree doc;
    // The reader's own message names no content; it is logged there.
    if (text.empty() || !base::util::convert_string_to_ptree(text, doc)) {
        _failure = "not valid JSON";
        return false;
    }
    if (!doc.data().empty() || is_array(doc)) {
        _failure = "not a JSON object";
        return false;
    }
    _doc.swap(doc);
    return true;
}

bool DocumentFields::has(const char* key) const {
    return _doc.get_child_optional(ptree::path_type(key, '\0')).is_initialized();
}

bool DocumentFields::fail(const char* key, const char* kind) {
    _failure = std::string("\"") + key + "\" is not " + kind;
    return false;
}

// False for a value that is not a scalar; node stays null for an absent key.
bool DocumentFields::scalar(const char* key, const char* kind, const ptree*& node) {
    node = nullptr;
    auto child = _doc.get_child_optional(ptree::path_type(key, '\0'));
    if (!child) {
        return true;
    }
    if (!child->empty()) {
        return fail(key, kind);
    }
    node = &*child;
    return true;
}

bool DocumentFields::text(const char* key, std::string& out) {
    const ptree* node = nullptr;
    if (!scalar(key, "a text", node)) {
        return false;
    }
    if (node != nullptr) {
        out = node->data();
    }
    return true;
}

bool DocumentFields::number(const char* key, const char* kind, int64_t min, int64_t max, int64_t& out,
                            bool& present) {
    const ptree* node = nullptr;
    present = false;
    if (!scalar(key, kind, node)) {
        return false;
    }
    if (node == nullptr) {
        return true;
    }
    if (!parse_decimal(node->data(), min, max, out)) {
        return fail(key, kind);
    }
    present = true;
    return true;
}

bool DocumentFields::integer(const char* key, int32_t& out) {
    int64_t value = 0;
    bool present = false;
    if (!number(key, "an integer", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), value,
                present)) {
        return false;
    }
    if (present) {
        out = static_cast<int32_t>(value);
    }
    return true;
}

bool DocumentFields::unsigned_integer(const char* key, uint32_t& out) {
    int64_t value = 0;
    bool present = false;
    if (!number(key, "an unsigned integer", 0, std::numeric_limits<uint32_t>::max(), value, present)) {
        return false;
    }
    if (present) {
        out = static_cast<uint32_t>(value);
    }
    return true;
}

bool DocumentFields::boolean(const char* key, bool& out) {
    const ptree* node = nullptr;
    if (!scalar(key, "a boolean", node)) {
        return false;
    }
    if (node == nullptr) {
        return true;
    }
    const std::string& value = node->data();
    if (value == "true" || value == "1") {
        out = true;
    } else if (value == "false" || value == "0") {
        out = false;
    } else {
        return fail(key, "a boolean");
    }
    return true;
}

bool DocumentFields::text_list(const char* key, std::list<std::string>& out) {
    auto child = _doc.get_child_optional(ptree::path_type(key, '\0'));
    if (!child) {
        return true;
    }
    std::list<std::string> items;
    if (is_array(*child)) {
        for (const auto& element : *child) {
            if (!element.second.empty()) {
                return fail(key, "an array of texts");
            }
            items.push_back(element.second.data());
        }
    }
    out.swap(items);
    return true;
}

}  // namespace weburl
}  // namespace drovik
}  // namespace quendra
