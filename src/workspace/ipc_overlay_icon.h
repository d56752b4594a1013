#ifndef LUMIVEX_WORKSPACE_IPC_OVERLAY_ICON_H
#define LUMIVEX_WORKSPACE_IPC_OVERLAY_ICON_H

// The link between the host and its Finder Sync extension, which draws the
// overlay icons in Finder. Both sides share the user-defaults suite of the
// application group (setting "application"/"finder_sync_suite") and signal
// each other with Darwin notifications named after the event; the values of
// an event ("path", "status") travel in the suite. The extension proves it
// is alive by writing "heart_beat" (seconds since the epoch) at least every
// six seconds; a post to an extension that is not alive runs pluginkit to
// enable it again, and restarts it (at most three times) after three such
// posts in a row.
//
// Held by the host through SafeRefcountObject<IPCOverlayIcon>. Every call
// runs on the caller's thread; observers are called on the thread that
// delivers Darwin notifications, never under a lock of this object, and not
// any more once uninitialize has returned.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "base/darwin/darwin_notify_center.h"
#include "base/darwin/user_defaults.h"
#include "workspace/ipc_base.h"

namespace quendra {
namespace drovik {
namespace workspace {

class IPCOverlayIcon : public IPCBase {
public:
    IPCOverlayIcon();
    ~IPCOverlayIcon() override;

    // Opens the suite, writes "heart_beat" and enables the extension: 0, or
    // 1 when the suite cannot be opened.
    int initialize();
    // Disables the extension and removes every observer.
    void uninitialize();

    // One of the events "change", "refresh", "history", "error_reason",
    // "move_to_sync", "cloud_print", "change_sync_dir", "add_blacklist_dir",
    // "delete_blacklist_dir", "ent_change", "change_ent_sync_dir": the
    // callback replaces an earlier one of the event. False for other events,
    // an empty callback or before initialize.
    bool add_observer(const std::string& event, const IPCObserverCallback& callback) override;
    // To a live extension: writes data's "path" and "status" (missing ones
    // empty) and posts the event; true. Otherwise the event is dropped and
    // the extension enabled or restarted; false.
    bool post_event(const std::string& event, const std::map<std::string, std::string>& data) override;
    bool write_value(const std::string& key, const std::string& value) override;
    // An empty value when the suite holds none.
    bool read_value(const std::string& key, std::string& value) override;
    std::vector<std::string> get_key_supported() override;
    std::string get_describe_from_key(const std::string& key) override;
    // <ipcdata><status><login_status/></status><sync><sync_user_path/>
    // <sync_root_path/><synchronizing_file_list/><sync_dir_list/></sync>
    // </ipcdata> into the keys they stand for, in that order; false (logged)
    // for unreadable XML or a missing element, the keys before it written.
    bool write_value_with_xml(const std::string& xml) override;

    int add_move_to_sync_static();
    int add_finder_sync_static(bool add);

    // "pluginkit -e use|ignore -i <extension id>"; restart: ignore, 0.5 s, use.
    void use_finder_sync();
    void ignore_finder_sync();
    void restart_finder_sync();
    // Whether "heart_beat" is at most six seconds away from now.
    bool check_finder_sync_alive();

    // The Darwin notification callback (on the delivering thread).
    static void darwin_observer_method(base::darwin::NotificationCenterRef center, void* observer,
                                       const std::string& name);

private:
    void notify_observer(const std::string& event);
    void run_pluginkit(const char* election);
    boost::optional<base::darwin::UserDefaults> shared_data();
    base::darwin::NotificationCenterRef center();

    const std::vector<std::string> _supported_keys;

    // Guards _observers; observers are called after it is released.
    std::mutex _observer_mutex;
    std::map<std::string, IPCObserverCallback> _observers;

    // Guards the counters; held through a restart, so that posts from
    // several threads do not interleave their pluginkit runs.
    std::mutex _state_mutex;
    int _fail_count;
    int _restart_count;
    const int _heartbeat_timeout;
    const int _fail_threshold;
    const int _max_restarts;

    // Guards what initialize sets and uninitialize drops.
    std::mutex _link_mutex;
    base::darwin::NotificationCenterRef _center;
    boost::optional<base::darwin::UserDefaults> _shared_data;
    std::string _extension_id;
};

}  // namespace workspace
}  // namespace drovik
}  // namespace quendra

#endif
