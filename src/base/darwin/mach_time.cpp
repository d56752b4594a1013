#include "base/darwin/mach_time.h"

#include <time.h>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

uint64_t mach_absolute_time() {
    struct timespec now = {0, 0};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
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
