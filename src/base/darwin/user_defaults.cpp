#include "base/darwin/user_defaults.h"

#include "base/darwin/darwin_root.h"
#include "base/darwin/foundation.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

// The suite name becomes a file name here.
bool is_suite_name(const std::string& name) {
    if (name.empty() || name.size() > 255 || name[0] == '.') {
        return false;
    }
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

UserDefaults::UserDefaults(const std::string& suite_name, const std::string& path)
    : _suite_name(suite_name), _file(path) {}

boost::optional<UserDefaults> UserDefaults::init_with_suite_name(const std::string& suite_name) {
    if (!is_suite_name(suite_name)) {
        return boost::none;
    }
    std::string path = records_path("preferences/" + suite_name + ".json");
    if (path.empty()) {
        return boost::none;
    }
    return UserDefaults(suite_name, path);
}

bool UserDefaults::set_string(const std::string& value, const std::string& key) const {
    if (!is_utf8_string(value) || !is_utf8_string(key) || key.empty()) {
        return false;
    }
    return _file.update([&](boost::property_tree::ptree& document) {
        document.put(json_key(key), value);
        return true;
    });
}

boost::optional<std::string> UserDefaults::string_for_key(const std::string& key) const {
    boost::optional<boost::property_tree::ptree> document = _file.read();
    if (!document) {
        return boost::none;
    }
    auto value = document->get_child_optional(json_key(key));
    if (!value || !value->empty()) {
        return boost::none;
    }
    return value->data();
}

bool UserDefaults::remove_object(const std::string& key) const {
    return _file.update([&](boost::property_tree::ptree& document) {
        document.erase(key);
        return true;
    });
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
