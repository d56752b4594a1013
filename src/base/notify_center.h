#ifndef LUMIVEX_BASE_NOTIFY_CENTER_H
#define LUMIVEX_BASE_NOTIFY_CENTER_H

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>

#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {

enum NotifyEvent {
    NOTIFY_EVENT_INIT_INTERNAL_STATE = 0,
    NOTIFY_EVENT_CLEAR_INTERNAL_STATE = 1,
    NOTIFY_EVENT_MEMBER_SHIP_CHANGE = 2,
    NOTIFY_EVENT_PRIVILEGE_CARD_CHANGED = 3,
    NOTIFY_EVENT_SETTING_CHANGE = 4,
    NOTIFY_EVENT_ACTION_ARRIVED = 5,
    NOTIFY_EVENT_UP_DOWN_MSG_ARRIVED = 6,
    NOTIFY_EVENT_ENTERPRISE_TYPE_CHANGE = 7,
    NOTIFY_EVENT_GARN_PLUGIN_EVENT = 8,
    NOTIFY_EVENT_IPC_MESSAGE = 9,
    NOTIFY_EVENT_EVENT_RAISE = 10
};

// Privilege-card details of the host, copied by value into each delivery.
struct PRIVILEGE_INFO {
    int card_type;
    int card_level;
    long long start_time;
    long long end_time;
};

// Observer base and process-wide registry. Observers register a shared handle
// per event; every delivery runs on the worker queue, one task per observer,
// in registration order.
class NotifyCenter {
public:
    NotifyCenter() {}
    virtual ~NotifyCenter() {}

    virtual BrowserCode init_internal_state() { return BROWSER_CODE_SUCCESS; }
    virtual BrowserCode clear_internal_state() { return BROWSER_CODE_SUCCESS; }
    virtual BrowserCode member_ship_change(int /*level*/) { return BROWSER_CODE_SUCCESS; }
    virtual BrowserCode privilege_card_changed(PRIVILEGE_INFO /*info*/) { return BROWSER_CODE_SUCCESS; }
    virtual BrowserCode setting_change(std::string /*a*/, std::string /*b*/, std::string /*c*/) {
        return BROWSER_CODE_SUCCESS;
    }
    virtual BrowserCode action_arrived(const std::string& /*action*/) { return BROWSER_CODE_SUCCESS; }
    virtual BrowserCode up_down_msg_arrived(bool /*flag*/, const boost::property_tree::ptree& /*msg*/) {
        return BROWSER_CODE_SUCCESS;
    }
    virtual BrowserCode enterprise_type_change(int /*type*/) { return BROWSER_CODE_SUCCESS; }
    virtual BrowserCode garn_plugin_event(int /*code*/, const boost::property_tree::ptree& /*event*/) {
        return BROWSER_CODE_SUCCESS;
    }
    virtual BrowserCode ipc_message(const boost::property_tree::ptree& /*msg*/) { return BROWSER_CODE_SUCCESS; }
    virtual BrowserCode event_raise(int /*type*/, const boost::property_tree::ptree& /*event*/) {
        return BROWSER_CODE_SUCCESS;
    }

    static void register_event(NotifyEvent event, boost::shared_ptr<NotifyCenter> observer);
    static void unregister(NotifyEvent event, boost::shared_ptr<NotifyCenter> observer);

    static void notify_init_internal();
    static void notify_clear_internal();
    static void notify_member_ship_change(int level);
    static void notify_privilege_card_changed(PRIVILEGE_INFO info);
    static void notify_setting_change(std::string a, std::string b, std::string c);
    static void notify_action_arrived(const std::string& action);
    static void notify_up_down_msg(bool flag, const boost::property_tree::ptree& msg);
    static void notify_enterprise_type_change(int type);
    static void notify_garn_plugin_event(int code, const boost::property_tree::ptree& event);
    static void notify_ipc_message(const boost::property_tree::ptree& msg);
    static void notify_event_raise(int type, const std::string& json_text);

private:
    typedef std::vector<boost::shared_ptr<NotifyCenter> > Observers;
    static Observers observers_of(NotifyEvent event);
    // Posts one worker task per observer of `event`; the task holds its
    // observer and runs handler(observer) on the worker queue.
    template <typename Handler>
    static void deliver(NotifyEvent event, const Handler& handler);

    static std::mutex _mtx;
    static std::map<NotifyEvent, Observers> _map_event;
};

}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
