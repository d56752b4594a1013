#include "base/darwin/mach_time.h"

#include <time.h>

#include "base/seams.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

uint64_t mach_absolute_time() {
    struct timespec now = {0, 0};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t ns = static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec +
                 static_cast<int64_t>(seams::clock_offset().count()) * 1000000LL;
    return ns > 0 ? static_cast<uint64_t>(ns) : 0;
}

kern_return_t mach_timebase_info(mach_timebase_info_data_t* info) {
    if (info == nullptr) {
        return kern_invalid_argument;
    }
    info->numer = 1;
    info->denom = 1;
    return kern_success;
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
