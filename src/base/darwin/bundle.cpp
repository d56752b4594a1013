#include "base/darwin/bundle.h"

#include <sys/stat.h>

#include "base/darwin/darwin_root.h"
#include "base/darwin/property_list.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

typedef boost::property_tree::ptree Tree;

const char* const g_localizations[] = {"en.lproj", "Base.lproj"};

}  // namespace

boost::optional<Bundle> Bundle::bundle_with_path(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return boost::none;
    }
    Bundle bundle;
    bundle._path = path;
    while (bundle._path.size() > 1 && bundle._path.back() == '/') {
        bundle._path.pop_back();
    }
    std::string text;
    if (read_file(bundle._path + "/Contents/Info.plist", text)) {
        boost::optional<Tree> info = read_xml_property_list(text);
        if (info && info->data().empty()) {
            bundle._info.swap(*info);
        }
    }
    for (const char* localization : g_localizations) {
        if (!read_file(bundle._path + "/Contents/Resources/" + localization + "/InfoPlist.strings", text)) {
            continue;
        }
        boost::optional<Tree> strings = read_strings_file(text);
        if (strings) {
            bundle._localized.swap(*strings);
        }
        break;
    }
    return bundle;
}

boost::optional<std::string> Bundle::string_value(const Tree& dictionary, const std::string& key) {
    auto value = dictionary.get_child_optional(Tree::path_type(key, '\0'));
    if (!value || !value->empty()) {
        return boost::none;
    }
    return value->data();
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
