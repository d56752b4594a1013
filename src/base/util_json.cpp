#include "base/util.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <boost/property_tree/json_parser.hpp>

#include "base/log.h"

namespace quendra {
namespace drovik {
namespace base {
namespace util {

namespace {

using boost::property_tree::ptree;

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c == '/'; }

// Eight bytes at a time, as one word: whether any of them needs an escape.
// Each test is exact for the word as a whole, which is all that is asked.
bool word_needs_escape(uint64_t word) {
    const uint64_t ones = 0x0101010101010101ULL;
    const uint64_t highs = 0x8080808080808080ULL;
    auto has_zero = [&](uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
    // Bytes below 0x20; a byte with the top bit set is never below it.
    bool control = ((word - ones * 0x20) & ~word & highs) != 0;
    return control || has_zero(word ^ (ones * '"')) || has_zero(word ^ (ones * '\\')) || has_zero(word ^ (ones * '/'));
}

// The end of the run from `at` that passes through unescaped, at most `end`.
const char* plain_run_end(const char* at, const char* end) {
    while (end - at >= 8) {
        uint64_t word;
        std::memcpy(&word, at, sizeof(word));
        if (word_needs_escape(word)) {
            break;
        }
        at += 8;
    }
    while (at != end && !needs_escape(static_cast<unsigned char>(*at))) {
        ++at;
    }
    return at;
}

}  // namespace

void append_json_string(std::string& out, const std::string& raw) { append_json_string(out, raw.data(), raw.size()); }

void append_json_string(std::string& out, const char* raw, size_t length) {
    static const char hexdigits[] = "0123456789ABCDEF";
    std::string replaced;
    if (!is_valid_utf8(raw, length)) {
        replaced = to_valid_utf8(std::string(raw, length));
        raw = replaced.data();
        length = replaced.size();
    }
    out += '"';
    const char* at = raw;
    const char* const end = raw + length;
    while (at != end) {
        // The bytes up to the next escape pass through as they are, in one append.
        const char* run_end = plain_run_end(at, end);
        out.append(at, static_cast<size_t>(run_end - at));
        if (run_end == end) {
            break;
        }
        unsigned char c = static_cast<unsigned char>(*run_end);
        at = run_end + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hexdigits[c >> 4];
                out += hexdigits[c & 0x0F];
        }
    }
    out += '"';
}

namespace {

// False once arrays and objects nest deeper than `limit`, counted the way the
// reader sees them: brackets inside strings do not count. Up to the first
// error the reader's own recursion is never deeper than this count.
bool nesting_within(const std::string& text, int limit) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

bool is_array(const ptree& node) { return !node.empty() && node.count(std::string()) == node.size(); }

void write_json_node(std::string& out, const ptree& node, bool root) {
    if (!node.empty() && !node.data().empty()) {
        throw std::runtime_error("ptree contains data that cannot be represented in JSON format");
    }
    if (root && node.empty()) {
        if (!node.data().empty()) {
            throw std::runtime_error("ptree contains data that cannot be represented in JSON format");
        }
        out += "{}";
        return;
    }
    if (node.empty()) {
        append_json_string(out, node.data());
        return;
    }
    bool array = is_array(node);
    out += array ? '[' : '{';
    bool first = true;
    for (const auto& child : node) {
        if (!first) {
            out += ',';
        }
        first = false;
        if (!array) {
            append_json_string(out, child.first);
            out += ':';
        }
        write_json_node(out, child.second, false);
    }
    out += array ? ']' : '}';
}

}  // namespace

std::string convert_ptree_to_string(const ptree& tree) {
    try {
        std::string out;
        write_json_node(out, tree, true);
        return out;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "convert_ptree_to_string exception[%s]", e.what());
        return std::string();
    }
}

std::string convert_vector_ptree_to_string(const std::vector<ptree>& trees) {
    std::string out = "[";
    bool any = false;
    for (const auto& tree : trees) {
        std::string text = convert_ptree_to_string(tree);
        if (text.empty()) {
            continue;
        }
        if (any) {
            out += ',';
        }
        out += text;
        any = true;
    }
    out += ']';
    return out;
}

bool parse_json_text(const std::string& text, ptree& out, std::string* error) {
    out.clear();
    try {
        if (!nesting_within(text, kMaxJsonDepth)) {
            throw std::runtime_error("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        }
        // What read_json runs on a stream, run on the text's own bytes: no
        // string stream to build (and to imbue with the global locale) for
        // every request. The same parser, the same messages.
        namespace json = boost::property_tree::json_parser::detail;
        json::standard_callbacks<ptree> callbacks;
        json::encoding<char> encoding;
        json::read_json_internal(text.begin(), text.end(), encoding, callbacks, std::string());
        out.swap(callbacks.output());
        return true;
    } catch (const std::exception& e) {
        if (error != nullptr) {
            *error = e.what();
        }
        return false;
    }
}

bool convert_string_to_ptree(const std::string& text, ptree& out, std::string* error) {
    out.clear();
    if (text.empty()) {
        return true;
    }
    std::string message;
    if (parse_json_text(text, out, &message)) {
        return true;
    }
    internal_log(LOG_CLASS_ERROR, "convert_string_to_ptree parse data exception[length %zu][%s]", text.size(),
                 message.c_str());
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

ptree convert_string_to_ptree(const std::string& text) {
    ptree tree;
    convert_string_to_ptree(text, tree, nullptr);
    return tree;
}

bool convert_ptrees_to_vector(const ptree& tree, std::vector<ptree>& out) {
    try {
        for (const auto& child : tree) {
            out.push_back(child.second);
        }
        return true;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "convert_ptrees_to_vector exception[%s]", e.what());
        return false;
    }
}

}  // namespace util
}  // namespace base
}  // namespace drovik
}  // namespace quendra
