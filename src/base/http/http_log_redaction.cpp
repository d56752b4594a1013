/*
 * Cuts a piece of curl debug output into lines, blanks the secrets in each and joins them again
 * with their line endings intact. Each line passes through up to three checks, header name, then
 * the word "cookie", then "rand=" values, and the first two end the work on that line.
 */
#include "base/http/http_log_redaction.h"

#include <cctype>

namespace quendra {
namespace drovik {
namespace base {
namespace http {

namespace {

const char kRedacted[] = "[redacted]";

std::string lower(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool is_secret_header(const std::string& lower_name) {
    return lower_name == "cookie" || lower_name == "set-cookie" || lower_name == "authorization" ||
           lower_name == "proxy-authorization";
}

// "rand=" at the start of a query field: after '?', '&' or ';', or at the start of the line.
void redact_rand_values(std::string& line) {
    // Lowering keeps the length, so an offset found in low also fits line; both must receive the
    // same replacement to stay aligned.
    std::string low = lower(line);
    size_t pos = 0;
    while ((pos = low.find("rand=", pos)) != std::string::npos) {
        const bool field_start = pos == 0 || low[pos - 1] == '?' || low[pos - 1] == '&' || low[pos - 1] == ';' ||
                                 std::isspace(static_cast<unsigned char>(low[pos - 1]));
        const size_t value = pos + 5;
        // In "brand=5" the match follows a 'b', so the value stays; in "/a?rand=12&b=1" it follows
        // '?', giving "/a?rand=[redacted]&b=1".
        if (!field_start) {
            pos = value;
            continue;
        }
        size_t end = value;
        while (end < line.size() && line[end] != '&' && line[end] != '#' && line[end] != ' ' && line[end] != '\'' &&
               line[end] != '"' && line[end] != '\r' && line[end] != '\n') {
            ++end;
        }
        line.replace(value, end - value, kRedacted);
        low.replace(value, end - value, kRedacted);
        pos = value + sizeof(kRedacted) - 1;
    }
}

std::string redact_line(const std::string& raw) {
    std::string line(raw);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // "Cookie : a" must match as well, so blanks before the colon are dropped.
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) {
            name.pop_back();
        }
        if (is_secret_header(lower(name))) {
            return name + ": " + kRedacted;
        }
    }
    // libcurl's own text about cookies names them with their values.
    const std::string low = lower(line);
    const size_t cookie = low.find("cookie");
    if (cookie != std::string::npos) {
        // Keeps the text through the six letters of "cookie" and drops the rest of the line.
        return line.substr(0, cookie + 6) + " " + kRedacted;
    }
    redact_rand_values(line);
    return line;
}

}  // namespace

std::string redact_curl_debug_piece(const char* data, size_t size) {
    std::string out;
    out.reserve(size);
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\n') {
            ++end;
        }
        std::string line(data + start, end - start);
        // The '\r' is set aside because redact_line may drop the line's tail.
        bool cr = !line.empty() && line.back() == '\r';
        if (cr) {
            line.pop_back();
        }
        out += redact_line(line);
        if (cr) {
            out += '\r';
        }
        if (end < size) {
            out += '\n';
        }
        // After a last line without '\n' this passes size, which ends the loop.
        start = end + 1;
    }
    return out;
}

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra
