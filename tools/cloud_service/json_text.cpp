#include "json_text.h"

#include <cstdio>

namespace lumivex_cloud {

std::string json_string(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

void JsonObject::key(const char* name) {
    if (_out.size() > 1) {
        _out += ',';
    }
    _out += json_string(name);
    _out += ':';
}

JsonObject& JsonObject::text(const char* name, const std::string& value) {
    key(name);
    _out += json_string(value);
    return *this;
}

JsonObject& JsonObject::number(const char* name, long long value) {
    key(name);
    _out += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::boolean(const char* name, bool value) {
    key(name);
    _out += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::raw(const char* name, const std::string& json) {
    key(name);
    _out += json;
    return *this;
}

}  // namespace lumivex_cloud
