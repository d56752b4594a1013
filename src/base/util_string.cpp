#include "base/util.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

#include <boost/locale/encoding.hpp>

#include "base/log.h"
#include "base/platform_api_mac.h"

namespace quendra {
namespace drovik {
namespace base {
namespace util {

std::vector<std::string> split_string(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string current;
    for (char c : text) {
        if (c == separator) {
            if (!current.empty()) {
                pieces.push_back(current);
                current.clear();
            }
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        pieces.push_back(current);
    }
    return pieces;
}

void string_replace(std::string& text, const char* pattern, const char* replacement) {
    if (pattern == nullptr || replacement == nullptr || text.empty()) {
        return;
    }
    size_t pattern_len = std::strlen(pattern);
    if (pattern_len == 0) {
        return;
    }
    size_t replacement_len = std::strlen(replacement);
    size_t pos = 0;
    while ((pos = text.find(pattern, pos, pattern_len)) != std::string::npos) {
        text.replace(pos, pattern_len, replacement, replacement_len);
        pos += replacement_len;
    }
}

bool has_special_character(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    char separator = platform::get_file_system_separator();
    std::vector<std::string> components = split_string(path, separator);
    static const char special[] = "/\\:*?\"<>|";
    for (size_t i = 0; i < components.size(); ++i) {
        if (separator == '\\' && i == 0) {
            continue;
        }
        if (components[i].find_first_of(special) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string to_lower_utf8(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string get_file_name(const std::string& path) {
    std::string::size_type separator = path.rfind(platform::get_local_path_seperator());
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string convert_to_system_encoding(std::string utf8_text) {
    if (platform::get_system_encoding() != "GBK") {
        return utf8_text;
    }
    try {
        return boost::locale::conv::between(utf8_text, "GBK", "UTF-8", boost::locale::conv::skip);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "convert_to_system_encoding error exception[%s]", e.what());
        return utf8_text;
    }
}

std::string convert_from_system_encoding(std::string system_text) {
    if (platform::get_system_encoding() != "GBK") {
        return system_text;
    }
    try {
        return boost::locale::conv::between(system_text, "UTF-8", "GBK", boost::locale::conv::skip);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "convert_from_system_encoding error exception[%s]", e.what());
        return system_text;
    }
}

int string_cpy(std::string text, char** out, int* out_len) {
    if (text.empty()) {
        if (out_len != nullptr) {
            *out_len = 0;
        }
        return 0;
    }
    LVX_CHECK_RETURN(out != nullptr && out_len != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    char* buffer = new char[text.size() + 1]();
    std::memcpy(buffer, text.data(), text.size());
    *out = buffer;
    *out_len = static_cast<int>(text.size());
    return 0;
}

std::string& append_query_field(std::string& list, unsigned flags, unsigned mask, const std::string& field,
                                bool* first) {
    if ((flags & mask) == 0) {
        return list;
    }
    if (first != nullptr && *first) {
        *first = false;
    } else {
        list += ", ";
    }
    list += field;
    return list;
}

std::string url_encode(const std::string& text) {
    std::string out;
    if (text.empty()) {
        return out;
    }
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += bin_to_str(&c, 1);
        // A GBK lead byte takes its trail byte along, even when that is a letter.
        if (c >= 0x82 && c <= 0xFD && i + 1 < text.size()) {
            unsigned char next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x42) {
                out += '%';
                out += bin_to_str(&next, 1);
                ++i;
            }
        }
    }
    return out;
}

namespace {
bool is_hex_digit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
}  // namespace

std::string url_decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && is_hex_digit(static_cast<unsigned char>(text[i + 1])) &&
                   is_hex_digit(static_cast<unsigned char>(text[i + 2]))) {
            unsigned char high = static_cast<unsigned char>(text[i + 1]);
            unsigned char low = static_cast<unsigned char>(text[i + 2]);
            out += static_cast<char>((from_hex(high) << 4) | from_hex(low));
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

unsigned char from_hex(const unsigned char& digit) {
    if (digit >= '0' && digit <= '9') {
        return static_cast<unsigned char>(digit - '0');
    }
    if (digit >= 'A' && digit <= 'F') {
        return static_cast<unsigned char>(digit - 'A' + 10);
    }
    if (digit >= 'a' && digit <= 'f') {
        return static_cast<unsigned char>(digit - 'a' + 10);
    }
    return 0;
}

std::string bin_to_str(unsigned char* bytes, int length) {
    if (bytes == nullptr || length <= 0) {
        return std::string();
    }
    return to_lower_hex_string(reinterpret_cast<const char*>(bytes), static_cast<unsigned long>(length));
}

std::string to_lower_hex_string(const char* bytes, unsigned long length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    if (bytes == nullptr) {
        return out;
    }
    out.reserve(length * 2);
    for (unsigned long i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

long long get_min(long long a, long long b) { return a < b ? a : b; }

bool parse_decimal_integer(const std::string& text, size_t begin, size_t end, long long low, long long high,
                           long long& out) {
    end = std::min(end, text.size());
    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
        negative = text[begin] == '-';
        ++begin;
    }
    if (begin >= end) {
        return false;
    }
    // Accumulated as a negative number, whose range reaches LLONG_MIN.
    long long value = 0;
    for (; begin < end; ++begin) {
        char c = text[begin];
        if (c < '0' || c > '9') {
            return false;
        }
        int digit = c - '0';
        if (value < (LLONG_MIN + digit) / 10) {
            return false;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == LLONG_MIN) {
            return false;
        }
        value = -value;
    }
    if (value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace util
}  // namespace base
}  // namespace drovik
}  // namespace quendra
