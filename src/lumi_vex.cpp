#include "lumivex/lumi_vex.h"

#include "base/message_loop.h"

extern "C" void uninit_internal() {
    quendra::drovik::base::messageloop::uninitialize();
}
