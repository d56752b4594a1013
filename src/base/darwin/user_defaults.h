#ifndef LUMIVEX_BASE_DARWIN_USER_DEFAULTS_H
#define LUMIVEX_BASE_DARWIN_USER_DEFAULTS_H

// -[NSUserDefaults initWithSuiteName:] for the suite of an application group,
// which the host and its extensions share. The suite's string values live in
// records_dir()/preferences/<suite>.json (a LockedJsonFile): a value set by
// one process is what the next read of any other process of the user sees.

#include <string>

#include <boost/optional.hpp>

#include "base/darwin/locked_json_file.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

class UserDefaults {
public:
    // None for a suite name that is empty, longer than 255 bytes, or more
    // than letters, digits, '.', '-' and '_' (a name that does not start
    // with '.'), and without a root folder.
    static boost::optional<UserDefaults> init_with_suite_name(const std::string& suite_name);

    // -setObject:forKey: with an NSString: false when the text is not UTF-8
    // (no NSString could be made of it) or the suite cannot be written.
    bool set_string(const std::string& value, const std::string& key) const;
    // -stringForKey:; none when the key holds nothing.
    boost::optional<std::string> string_for_key(const std::string& key) const;
    // -removeObjectForKey:.
    bool remove_object(const std::string& key) const;

    const std::string& suite_name() const { return _suite_name; }

private:
    UserDefaults(const std::string& suite_name, const std::string& path);

    std::string _suite_name;
    LockedJsonFile _file;
};

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
