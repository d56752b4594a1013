#include "base/common_event.h"

#include <atomic>

#include <boost/thread/recursive_mutex.hpp>

#include "base/notify_center.h"

namespace quendra {
namespace drovik {
namespace base {

namespace {

boost::recursive_mutex g_common_event_callback_mutex;
std::atomic<CommonEventCallback> g_common_event_callback(nullptr);

}  // namespace

int set_common_event_callback(CommonEventCallback cb) {
    boost::recursive_mutex::scoped_lock lock(g_common_event_callback_mutex);
    g_common_event_callback.store(cb);
    return 0;
}

int raise_common_event(int type, const std::string& text) {
    NotifyCenter::notify_event_raise(type, text);
    CommonEventCallback cb = g_common_event_callback.load();
    if (cb == nullptr) {
        return 0;
    }
    cb(type, text.data(), static_cast<int>(text.size()));
    return 1;
}

}  // namespace base
}  // namespace drovik
}  // namespace quendra
