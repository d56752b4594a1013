#ifndef LUMIVEX_BASE_COMMON_EVENT_H
#define LUMIVEX_BASE_COMMON_EVENT_H

#include <string>

#include "lumivex/lumi_vex.h"

namespace quendra {
namespace drovik {
namespace base {

enum CommonEventType {
    COMMON_EVENT_MEMBERSHIP_CHANGE = 16
};

// Reports an event to the in-process observers (on the worker queue) and then
// to the client's callback on the raising thread. 1 when the client's callback
// was called, else 0.
int raise_common_event(int type, const std::string& text);

}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
