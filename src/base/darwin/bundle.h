#ifndef LUMIVEX_BASE_DARWIN_BUNDLE_H
#define LUMIVEX_BASE_DARWIN_BUNDLE_H

// NSBundle of an application bundle folder: its information property list
// (Contents/Info.plist, XML) and the localized strings of its preferred
// localization (Contents/Resources/en.lproj/InfoPlist.strings, else
// Base.lproj; UTF-8).

#include <string>

#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

class Bundle {
public:
    // +[NSBundle bundleWithPath:]: none when the path is no folder. A folder
    // without a readable Info.plist is a bundle with empty dictionaries.
    static boost::optional<Bundle> bundle_with_path(const std::string& path);

    const std::string& bundle_path() const { return _path; }
    // -infoDictionary and -localizedInfoDictionary (the localized strings
    // alone, empty when there are none).
    const boost::property_tree::ptree& info_dictionary() const { return _info; }
    const boost::property_tree::ptree& localized_info_dictionary() const { return _localized; }

    // The text under a top-level key of a dictionary; none when the key is
    // missing or holds a dictionary or an array.
    static boost::optional<std::string> string_value(const boost::property_tree::ptree& dictionary,
                                                     const std::string& key);

private:
    Bundle() {}

    std::string _path;
    boost::property_tree::ptree _info;
    boost::property_tree::ptree _localized;
};

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
