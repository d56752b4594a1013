#ifndef LUMIVEX_BASE_SEAMS_H
#define LUMIVEX_BASE_SEAMS_H

// The few places where tests and the stand-in client reach into the runtime:
// the clock, the settings document, the resource directory, the system code
// page and the random source. Production code reads them here; tests change
// them through base/seams_for_testing.h, the stand-in client through the
// settings file.

#include <chrono>
#include <cstdint>
#include <string>

#include <boost/optional.hpp>

namespace quendra {
namespace drovik {
namespace base {
namespace seams {

// ---- Clock ---------------------------------------------------------------
// Monotonic and wall time both carry one offset that tests may move forward,
// so that timers of 13 s or 600 s can be driven without sleeping. The platform
// layer adds it where it reads each clock (get_monotonic_nanoseconds,
// get_now_milliseconds_time), and nowhere else.

std::chrono::milliseconds clock_offset();

// The monotonic clock of the platform layer; what every timer waits on.
struct SteadyClock {
    typedef std::chrono::steady_clock::duration duration;
    typedef duration::rep rep;
    typedef duration::period period;
    typedef std::chrono::time_point<SteadyClock, duration> time_point;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};

// Once a test has moved the clock, waits are cut into short slices so that a
// pending timer notices the moved clock; otherwise waits are not touched.
struct SteadyClockWaitTraits {
    static SteadyClock::duration to_wait_duration(const SteadyClock::duration& d);
    static SteadyClock::duration to_wait_duration(const SteadyClock::time_point& t);
};

// platform::sleep asks here first: true when a test has taken sleeping over,
// and the wait was recorded instead of slept.
bool sleep_recorded(int ms);

// ---- Settings document -----------------------------------------------------
// An optional JSON document {"section": {"key": value}}. Without one every
// lookup answers "no value". It is read from the file named by the environment
// variable LUMIVEX_SETTINGS when no document was set in code.

boost::optional<std::string> settings_value(const std::string& section, const std::string& key);

// ---- Resource directory ----------------------------------------------------
// Tests may point the resource directory elsewhere; empty is the default.

std::string resource_dir_override();

// ---- System code page -------------------------------------------------------
// Tests may name the system code page (for example "GBK"); empty is the
// locale's own.

std::string system_encoding_override();

// ---- Randomness ------------------------------------------------------------
// One generator for everything the component draws; seeded from the system
// unless a test seeds it. next_random() has the range of rand(): 0..2147483647.

int32_t next_random();
void random_bytes(unsigned char* out, size_t len);

}  // namespace seams
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
