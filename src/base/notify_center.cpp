#include "base/notify_center.h"

#include <algorithm>

#include "base/common_event.h"
#include "base/log.h"
#include "base/message_loop.h"
#include "base/util.h"

namespace quendra {
namespace drovik {
namespace base {

std::mutex NotifyCenter::_mtx;
std::map<NotifyEvent, NotifyCenter::Observers> NotifyCenter::_map_event;

void NotifyCenter::register_event(NotifyEvent event, boost::shared_ptr<NotifyCenter> observer) {
    std::lock_guard<std::mutex> lock(_mtx);
    _map_event[event].push_back(observer);
}

void NotifyCenter::unregister(NotifyEvent event, boost::shared_ptr<NotifyCenter> observer) {
    std::lock_guard<std::mutex> lock(_mtx);
    auto entry = _map_event.find(event);
    if (entry == _map_event.end()) {
        return;
    }
    Observers& observers = entry->second;
    auto it = std::find(observers.begin(), observers.end(), observer);
    if (it == observers.end()) {
        return;
    }
    observers.erase(it);
    if (observers.empty()) {
        _map_event.erase(entry);
    }
}

NotifyCenter::Observers NotifyCenter::observers_of(NotifyEvent event) {
    std::lock_guard<std::mutex> lock(_mtx);
    auto entry = _map_event.find(event);
    return entry == _map_event.end() ? Observers() : entry->second;
}

template <typename Handler>
void NotifyCenter::deliver(NotifyEvent event, const Handler& handler) {
    for (const auto& observer : observers_of(event)) {
        messageloop::post_worker_task([observer, handler]() {
            LVX_CHECK_ON_QUEUE(messageloop::Queue::worker);
            handler(*observer);
        });
    }
}

void NotifyCenter::notify_init_internal() {
    deliver(NOTIFY_EVENT_INIT_INTERNAL_STATE, [](NotifyCenter& observer) { observer.init_internal_state(); });
}

void NotifyCenter::notify_clear_internal() {
    deliver(NOTIFY_EVENT_CLEAR_INTERNAL_STATE, [](NotifyCenter& observer) { observer.clear_internal_state(); });
}

void NotifyCenter::notify_member_ship_change(int level) {
    deliver(NOTIFY_EVENT_MEMBER_SHIP_CHANGE, [level](NotifyCenter& observer) { observer.member_ship_change(level); });
    boost::property_tree::ptree tree;
    tree.put("membership_level", level);
    std::string text = util::convert_ptree_to_string(tree);
    // The text stays as it is, missing space and all: the client matches it.
    internal_log(LOG_CLASS_INFO, "raise_common_event,type is MEMBERSHIP_CHANGEcontent is %s", text.c_str());
    raise_common_event(COMMON_EVENT_MEMBERSHIP_CHANGE, text);
}

void NotifyCenter::notify_privilege_card_changed(PRIVILEGE_INFO info) {
    deliver(NOTIFY_EVENT_PRIVILEGE_CARD_CHANGED,
            [info](NotifyCenter& observer) { observer.privilege_card_changed(info); });
}

void NotifyCenter::notify_setting_change(std::string a, std::string b, std::string c) {
    deliver(NOTIFY_EVENT_SETTING_CHANGE, [a, b, c](NotifyCenter& observer) { observer.setting_change(a, b, c); });
}

void NotifyCenter::notify_action_arrived(const std::string& action) {
    deliver(NOTIFY_EVENT_ACTION_ARRIVED, [action](NotifyCenter& observer) { observer.action_arrived(action); });
}

void NotifyCenter::notify_up_down_msg(bool flag, const boost::property_tree::ptree& msg) {
    deliver(NOTIFY_EVENT_UP_DOWN_MSG_ARRIVED,
            [flag, msg](NotifyCenter& observer) { observer.up_down_msg_arrived(flag, msg); });
}

void NotifyCenter::notify_enterprise_type_change(int type) {
    deliver(NOTIFY_EVENT_ENTERPRISE_TYPE_CHANGE,
            [type](NotifyCenter& observer) { observer.enterprise_type_change(type); });
}

void NotifyCenter::notify_garn_plugin_event(int code, const boost::property_tree::ptree& event) {
    deliver(NOTIFY_EVENT_GARN_PLUGIN_EVENT,
            [code, event](NotifyCenter& observer) { observer.garn_plugin_event(code, event); });
}

void NotifyCenter::notify_ipc_message(const boost::property_tree::ptree& msg) {
    deliver(NOTIFY_EVENT_IPC_MESSAGE, [msg](NotifyCenter& observer) { observer.ipc_message(msg); });
}

void NotifyCenter::notify_event_raise(int type, const std::string& json_text) {
    // Not through the utility converter, which takes an empty text for an
    // empty tree and logs a line of its own.
    boost::property_tree::ptree tree;
    std::string error;
    if (!util::parse_json_text(json_text, tree, &error)) {
        internal_log(LOG_CLASS_ERROR, "NotifyCenter::notify_event_raise exception[%s]", error.c_str());
        return;
    }
    deliver(NOTIFY_EVENT_EVENT_RAISE, [type, tree](NotifyCenter& observer) { observer.event_raise(type, tree); });
}

}  // namespace base
}  // namespace drovik
}  // namespace quendra
