#ifndef LUMIVEX_BASE_SEAMS_H
#define LUMIVEX_BASE_SEAMS_H

// The few places where tests and the stand-in client reach into the runtime:
// the clock, the settings document, the resource directory and the random
// source. Production code reads them; only tests and tools change them.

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
// so that timers of 13 s or 600 s can be driven without sleeping.

std::chrono::milliseconds clock_offset();
void advance_clock(std::chrono::milliseconds delta);
void reset_clock();

// Steady clock plus the offset; what every timer waits on.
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

// Wall time (system clock plus the offset), in milliseconds since the epoch.
int64_t wall_now_ms();

// ---- Settings document -----------------------------------------------------
// An optional JSON document {"section": {"key": value}}. Without one every
// lookup answers "no value". It is read from the file named by the environment
// variable LUMIVEX_SETTINGS when no document was set in code.

bool set_settings_document(const std::string& json_text);
void clear_settings_document();
boost::optional<std::string> settings_value(const std::string& section, const std::string& key);

// ---- Resource directory ----------------------------------------------------
// Tests may point the resource directory elsewhere; empty restores the default.

void set_resource_dir_override(const std::string& absolute_dir);
std::string resource_dir_override();

// ---- System code page -------------------------------------------------------
// Tests may name the system code page (for example "GBK"); empty restores the
// locale's own.

void set_system_encoding_override(const std::string& encoding);
std::string system_encoding_override();

// ---- Randomness ------------------------------------------------------------
// One generator for everything the component draws; seeded from the system
// unless a test seeds it. next_random() has the range of rand(): 0..2147483647.

void seed_random(uint32_t seed);
int32_t next_random();
void random_bytes(unsigned char* out, size_t len);

}  // namespace seams
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
