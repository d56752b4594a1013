#include "base/notify_center.h"

#include <algorithm>
#include <exception>

#include <boost/bind/bind.hpp>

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

void NotifyCenter::notify_init_internal() {
    for (const auto& observer : observers_of(NOTIFY_EVENT_INIT_INTERNAL_STATE)) {
        messageloop::post_worker_task(boost::bind(&NotifyCenter::init_internal_state, observer));
    }
}

void NotifyCenter::notify_clear_internal() {
    for (const auto& observer : observers_of(NOTIFY_EVENT_CLEAR_INTERNAL_STATE)) {
        messageloop::post_worker_task(boost::bind(&NotifyCenter::clear_internal_state, observer));
    }
}

void NotifyCenter::notify_member_ship_change(int level) {
    for (const auto& observer : observers_of(NOTIFY_EVENT_MEMBER_SHIP_CHANGE)) {
        messageloop::post_worker_task(boost::bind(&NotifyCenter::member_ship_change, observer, level));
    }
    boost::property_tree::ptree tree;
    tree.put("membership_level", level);
    std::string text = util::convert_ptree_to_string(tree);
    internal_log(32, "raise_common_event,type is MEMBERSHIP_CHANGEcontent is %s", text.c_str());
    raise_common_event(COMMON_EVENT_MEMBERSHIP_CHANGE, text);
}

void NotifyCenter::notify_privilege_card_changed(PRIVILEGE_INFO info) {
    for (const auto& observer : observers_of(NOTIFY_EVENT_PRIVILEGE_CARD_CHANGED)) {
        messageloop::post_worker_task(boost::bind(&NotifyCenter::privilege_card_changed, observer, info));
    }
}

void NotifyCenter::notify_setting_change(std::string a, std::string b, std::string c) {
    for (const auto& observer : observers_of(NOTIFY_EVENT_SETTING_CHANGE)) {
        messageloop::post_worker_task(boost::bind(&NotifyCenter::setting_change, observer, a, b, c));
    }
}

void NotifyCenter::notify_action_arrived(const std::string& action) {
    for (const auto& observer : observers_of(NOTIFY_EVENT_ACTION_ARRIVED)) {
        messageloop::post_worker_task(boost::bind(&NotifyCenter::action_arrived, observer, action));
    }
}

void NotifyCenter::notify_up_down_msg(bool flag, const boost::property_tree::ptree& msg) {
    for (const auto& observer : observers_of(NOTIFY_EVENT_UP_DOWN_MSG_ARRIVED)) {
        messageloop::post_worker_task(boost::bind(&NotifyCenter::up_down_msg_arrived, observer, flag, msg));
    }
}

void NotifyCenter::notify_enterprise_type_change(int type) {
    for (const auto& observer : observers_of(NOTIFY_EVENT_ENTERPRISE_TYPE_CHANGE)) {
        messageloop::post_worker_task(boost::bind(&NotifyCenter::enterprise_type_change, observer, type));
    }
}

void NotifyCenter::notify_garn_plugin_event(int code, const boost::property_tree::ptree& event) {
    for (const auto& observer : observers_of(NOTIFY_EVENT_GARN_PLUGIN_EVENT)) {
        messageloop::post_worker_task(boost::bind(&NotifyCenter::garn_plugin_event, observer, code, event));
    }
}

void NotifyCenter::notify_ipc_message(const boost::property_tree::ptree& msg) {
    for (const auto& observer : observers_of(NOTIFY_EVENT_IPC_MESSAGE)) {
        messageloop::post_worker_task(boost::bind(&NotifyCenter::ipc_message, observer, msg));
    }
}

void NotifyCenter::notify_event_raise(int type, const std::string& json_text) {
    boost::property_tree::ptree tree;
    std::string error;
    if (!util::convert_string_to_ptree(json_text, tree, &error)) {
        internal_log(64, "NotifyCenter::notify_event_raise exception[%s]", error.c_str());
        return;
    }
    for (const auto& observer : observers_of(NOTIFY_EVENT_EVENT_RAISE)) {
        messageloop::post_worker_task(boost::bind(&NotifyCenter::event_raise, observer, type, tree));
    }
}

}  // namespace base
}  // namespace drovik
}  // namespace quendra
