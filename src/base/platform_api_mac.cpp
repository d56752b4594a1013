#include "base/platform_api_mac.h"

#include <langinfo.h>

#include "base/seams.h"

namespace quendra {
namespace drovik {
namespace base {
namespace platform {

char get_file_system_separator() { return '/'; }

char get_local_path_seperator() { return '/'; }

std::string get_system_encoding() {
    std::string overridden = seams::system_encoding_override();
    if (!overridden.empty()) {
        return overridden;
    }
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr ? std::string(codeset) : std::string();
}

}  // namespace platform
}  // namespace base
}  // namespace drovik
}  // namespace quendra
