#include "base/darwin/property_list.h"

#include <cctype>
#include <sstream>

#include <boost/property_tree/xml_parser.hpp>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

typedef boost::property_tree::ptree Tree;

const int g_max_depth = 64;

bool is_markup(const std::string& name) { return name == "<xmlattr>" || name == "<xmlcomment>"; }

// One value element (its name and its tree as the XML parser gave them).
bool convert_value(const std::string& name, const Tree& element, int depth, Tree& out) {
    if (depth > g_max_depth) {
        return false;
    }
    if (name == "string" || name == "integer" || name == "real" || name == "date" || name == "data") {
        for (const auto& child : element) {
            if (!is_markup(child.first)) {
                return false;
            }
        }
        out = Tree(element.data());
        return true;
    }
    if (name == "true" || name == "false") {
        out = Tree(name);
        return true;
    }
    if (name == "array") {
        out = Tree();
        for (const auto& child : element) {
            if (is_markup(child.first)) {
                continue;
            }
            Tree value;
            if (!convert_value(child.first, child.second, depth + 1, value)) {
                return false;
            }
            out.push_back(Tree::value_type("", value));
        }
        return true;
    }
    if (name == "dict") {
        out = Tree();
        bool have_key = false;
        std::string key;
        for (const auto& child : element) {
            if (is_markup(child.first)) {
                continue;
            }
            if (!have_key) {
                if (child.first != "key" || child.second.data().empty()) {
                    return false;
                }
                key = child.second.data();
                have_key = true;
                continue;
            }
            Tree value;
            if (!convert_value(child.first, child.second, depth + 1, value)) {
                return false;
            }
            out.push_back(Tree::value_type(key, value));
            have_key = false;
        }
        return !have_key;
    }
    return false;
}

// The quoted or plain token at text[i]; i moves past it.
bool read_token(const std::string& text, size_t& i, std::string& out) {
    out.clear();
    if (i >= text.size()) {
        return false;
    }
    if (text[i] != '"') {
        size_t start = i;
        while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' ||
                                   text[i] == '.' || text[i] == '-')) {
            ++i;
        }
        out = text.substr(start, i - start);
        return !out.empty();
    }
    for (++i; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= text.size()) {
            return false;
        }
        switch (text[i]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            default: return false;
        }
    }
    return false;
}

// Skips white space and comments; false for a comment that does not end.
bool skip_blank(const std::string& text, size_t& i) {
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        } else if (text.compare(i, 2, "//") == 0) {
            size_t end = text.find('\n', i);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) {
                return false;
            }
            i = end + 2;
        } else {
            break;
        }
    }
    return true;
}

}  // namespace

boost::optional<Tree> read_xml_property_list(const std::string& text) {
    Tree document;
    try {
        std::istringstream in(text);
        boost::property_tree::read_xml(in, document);
    } catch (const std::exception&) {
        return boost::none;
    }
    auto plist = document.get_child_optional("plist");
    if (!plist || document.size() != 1) {
        return boost::none;
    }
    const Tree* value_element = nullptr;
    std::string value_name;
    for (const auto& child : *plist) {
        if (is_markup(child.first)) {
            continue;
        }
        if (value_element != nullptr) {
            return boost::none;
        }
        value_element = &child.second;
        value_name = child.first;
    }
    Tree out;
    if (value_element == nullptr || !convert_value(value_name, *value_element, 1, out)) {
        return boost::none;
    }
    return out;
}

boost::optional<Tree> read_strings_file(const std::string& text) {
    Tree out;
    size_t i = 0;
    // A byte order mark is allowed before the first pair.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        i = 3;
    }
    for (;;) {
        if (!skip_blank(text, i)) {
            return boost::none;
        }
        if (i >= text.size()) {
            return out;
        }
        std::string key;
        std::string value;
        if (!read_token(text, i, key) || !skip_blank(text, i) || i >= text.size() || text[i] != '=') {
            return boost::none;
        }
        ++i;
        if (!skip_blank(text, i) || !read_token(text, i, value) || !skip_blank(text, i) || i >= text.size() ||
            text[i] != ';') {
            return boost::none;
        }
        ++i;
        out.put_child(Tree::path_type(key, '\0'), Tree(value));
    }
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
