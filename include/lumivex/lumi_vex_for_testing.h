#ifndef LUMIVEX_LUMI_VEX_FOR_TESTING_H
#define LUMIVEX_LUMI_VEX_FOR_TESTING_H

// What only tests and the stand-in client call; a client application never
// does. The component's timers and its sync rules run on its own clock, which
// these entry points can move.

#include "lumivex/lumi_vex.h"

extern "C" {

// Moves the component's monotonic and wall clocks forward by `milliseconds`,
// as if that much more time had passed, and answers the component's tick
// (milliseconds of uptime) afterwards. 0 moves nothing and only answers the
// tick; a negative value moves nothing and answers -1. Once the clock has
// moved, timer waits are cut into short slices so that pending timers notice.
LUMIVEX_EXPORT long long lumi_vex_advance_clock_for_testing(long long milliseconds);
}

#endif
