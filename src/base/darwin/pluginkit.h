#ifndef LUMIVEX_BASE_DARWIN_PLUGINKIT_H
#define LUMIVEX_BASE_DARWIN_PLUGINKIT_H

// The system's "pluginkit" tool, which enables and disables app extensions
// ("pluginkit -e use -i <identifier>", "-e ignore").

#include <string>
#include <vector>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

// Runs pluginkit with these arguments and waits for it: an argument vector,
// no shell. The program is the first executable "pluginkit" found in the
// absolute entries of PATH (a relative entry would run whatever lies in the
// working directory; without PATH, /usr/bin:/bin:/usr/sbin:/sbin). Its exit
// status; -1 when none is found, it cannot be started or a signal ended it.
int run_pluginkit(const std::vector<std::string>& arguments);

// The program run_pluginkit would start; "" when there is none.
std::string find_pluginkit();

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
