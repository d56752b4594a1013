#include "base/darwin/core_services.h"

#include <sys/utsname.h>

#include <cctype>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

OSErr gestalt(OSType selector, int32_t* response) {
    int part;
    switch (selector) {
        case gestalt_system_version_major: part = 0; break;
        case gestalt_system_version_minor: part = 1; break;
        case gestalt_system_version_bug_fix: part = 2; break;
        default: return gestalt_undef_selector_err;
    }
    if (response == nullptr) {
        return gestalt_undef_selector_err;
    }
    struct utsname names;
    if (uname(&names) != 0 || !std::isdigit(static_cast<unsigned char>(names.release[0]))) {
        return gestalt_undef_selector_err;
    }
    // "6.1.0-18-amd64": the dotted numbers up to the first other character.
    const char* p = names.release;
    int32_t values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        int64_t value = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            value = value * 10 + (*p - '0');
            if (value > 0x7FFFFFFF) {
                return gestalt_undef_selector_err;
            }
            ++p;
        }
        values[i] = static_cast<int32_t>(value);
        if (*p != '.' || !std::isdigit(static_cast<unsigned char>(p[1]))) {
            break;
        }
        ++p;
    }
    *response = values[part];
    return no_err;
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
