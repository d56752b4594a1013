#include "search_output.h"

#include <cstdio>
#include <fstream>

std::string pretty_json(const std::string& text) {
    std::string out;
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    auto newline = [&](int level) {
        out += '\n';
        out.append(static_cast<size_t>(2 * level), ' ');
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            out += c;
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                out += c;
                break;
            case '{':
            case '[': {
                char close = c == '{' ? '}' : ']';
                size_t next = text.find_first_not_of(' ', i + 1);
                if (next != std::string::npos && text[next] == close) {
                    out += c;
                    out += close;
                    i = next;
                    break;
                }
                out += c;
                newline(++depth);
                break;
            }
            case '}':
            case ']':
                newline(--depth);
                out += c;
                break;
            case ',':
                out += c;
                newline(depth);
                break;
            case ':':
                out += ": ";
                break;
            case ' ':
            case '\n':
            case '\t':
            case '\r':
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Found by bracket matching.
std::vector<std::string> result_rows(const std::string& text, std::string& search_type) {
    std::vector<std::string> rows;
    const std::string type_key = "\"search_type\":";
    size_t type_pos = text.find(type_key);
    if (type_pos != std::string::npos) {
        size_t end = text.find(',', type_pos);
        search_type = text.substr(type_pos + type_key.size(), end - type_pos - type_key.size());
    }
    size_t start = text.find("\"result\":");
    if (start == std::string::npos) {
        return rows;
    }
    start = text.find('[', start);
    if (start == std::string::npos) {
        return rows;
    }
    int depth = 0;
    bool in_string = false, escaped = false;
    size_t row_start = std::string::npos;
    for (size_t i = start + 1; i < text.size(); ++i) {
        char c = text[i];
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
        } else if (c == '{' || c == '[') {
            if (depth++ == 0) {
                row_start = i;
            }
        } else if (c == '}' || c == ']') {
            if (depth == 0) {
                break;
            }
            if (--depth == 0) {
                rows.push_back(text.substr(row_start, i - row_start + 1));
            }
        }
    }
    return rows;
}

bool read_queries(const std::string& path, std::vector<Query>& queries) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "lumivex_client: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line, title;
    while (std::getline(in, line)) {
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) {
            continue;
        }
        if (line[first] == '#') {
            size_t words = line.find_first_not_of(" #", first);
            title = words == std::string::npos ? std::string() : line.substr(words);
            continue;
        }
        queries.push_back({title, line.substr(first)});
        title.clear();
    }
    return true;
}

std::string shown_query(const std::string& json) {
    const size_t limit = 160;
    if (json.size() <= limit) {
        return json;
    }
    return json.substr(0, limit) + "... (" + std::to_string(json.size() - limit) + " more characters)";
}

std::string grouped(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}
