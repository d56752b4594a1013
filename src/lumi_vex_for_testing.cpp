#include "lumivex/lumi_vex_for_testing.h"

#include <chrono>

#include "base/platform_api_mac.h"
#include "base/seams_for_testing.h"

extern "C" long long lumi_vex_advance_clock_for_testing(long long milliseconds) {
    if (milliseconds < 0) {
        return -1;
    }
    // A move of nothing must not switch timers to sliced waits.
    if (milliseconds > 0) {
        quendra::drovik::base::seams::advance_clock_for_testing(std::chrono::milliseconds(milliseconds));
    }
    return quendra::drovik::base::platform::get_tick_count();
}
