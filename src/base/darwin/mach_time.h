#ifndef LUMIVEX_BASE_DARWIN_MACH_TIME_H
#define LUMIVEX_BASE_DARWIN_MACH_TIME_H

// The Mach absolute clock. Here it is CLOCK_MONOTONIC in nanoseconds, so its
// timebase is 1/1. The clock seam is the platform layer's, not this clock's.

#include <cstdint>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

typedef int kern_return_t;
const kern_return_t kern_success = 0;
const kern_return_t kern_invalid_argument = 4;

struct mach_timebase_info_data_t {
    uint32_t numer;
    uint32_t denom;
};

uint64_t mach_absolute_time();
kern_return_t mach_timebase_info(mach_timebase_info_data_t* info);

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
