#ifndef LUMIVEX_BASE_DARWIN_DARWIN_NOTIFY_CENTER_H
#define LUMIVEX_BASE_DARWIN_DARWIN_NOTIFY_CENTER_H

// CFNotificationCenterGetDarwinNotifyCenter(): notifications that are names
// only, broadcast to every process of the user that observes the name, the
// posting one included.
//
// Here a process that observes anything binds one datagram socket,
// "<pid>.sock" in records_dir()/darwin_notify, a folder only the user may
// enter; a post sends the name to every socket in that folder and removes the
// sockets whose process is gone. One thread per process receives the names
// and calls the name's observers one after another, holding no lock while it
// does, so an observer may add or remove observers. The thread starts with
// the first observer and ends when the last one is removed.

#include <string>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

class NotificationCenter;
typedef NotificationCenter* NotificationCenterRef;

// Called on the receiving thread.
typedef void (*NotificationCallback)(NotificationCenterRef center, void* observer, const std::string& name);

// Names are 1 to 1024 bytes.
const size_t max_notification_name = 1024;

NotificationCenterRef get_darwin_notify_center();

// CFNotificationCenterAddObserver: the observer's callback for the name; the
// same observer and name again replace the callback. False for a null center,
// observer or callback, a name out of bounds, or when the receiving socket
// cannot be made.
bool notification_center_add_observer(NotificationCenterRef center, void* observer, NotificationCallback callback,
                                      const std::string& name);

// CFNotificationCenterRemoveObserver / RemoveEveryObserver. Once they return,
// the observer's callback is neither running nor called again, unless they
// are called from inside a callback, which cannot wait for itself.
void notification_center_remove_observer(NotificationCenterRef center, void* observer, const std::string& name);
void notification_center_remove_every_observer(NotificationCenterRef center, void* observer);

// CFNotificationCenterPostNotification. Darwin notifications are always
// delivered at once, whatever deliver_immediately says. False for a null
// center, a name out of bounds or when the folder cannot be made; a process
// that does not take the name within a second misses it.
bool notification_center_post_notification(NotificationCenterRef center, const std::string& name,
                                           bool deliver_immediately);

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
