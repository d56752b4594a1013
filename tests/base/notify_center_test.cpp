/*
 * Checks how notifications travel from the static notify calls of NotifyCenter, through the worker
 * queue, to registered observers and, for common events, to the client's callback. Observers and
 * the callback write what they receive into globals, and tests call drain_queues before comparing
 * them. The fixture resets those globals and the callback but not the registrations, so a test
 * must unregister its own observers or they would hear the events of later tests.
 */
#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "base/common_event.h"
#include "base/message_loop.h"
#include "base/notify_center.h"
#include "support/log_capture.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {

namespace {

// Guards the event list, the thread list and g_common, which are written on the worker thread.
// Tests read some of them without it, but after a drain, when no notification is pending.
std::mutex g_mutex;
std::vector<std::string> g_events;
std::vector<std::thread::id> g_threads;

// Both lists grow together under one lock, so entry i of g_threads is the thread that recorded
// event i.
void record(const std::string& what) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.push_back(what);
    g_threads.push_back(std::this_thread::get_id());
}

std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_events;
}

class Observer : public base::NotifyCenter {
public:
    // With throws set, action_arrived fails after recording, so the call is visible in the events
    // although it did not complete.
    explicit Observer(const std::string& name, bool throws = false) : _name(name), _throws(throws) {}
    BrowserCode action_arrived(const std::string& action) override {
        record(_name + ":action:" + action);
        if (_throws) {
            throw std::runtime_error("observer failed");
        }
        return 0;
    }
    BrowserCode member_ship_change(int level) override {
        record(_name + ":member:" + std::to_string(level));
        return 0;
    }
    BrowserCode event_raise(int type, const boost::property_tree::ptree& tree) override {
        // The default "?" keeps a missing key from throwing, so such an event would show up in the
        // comparison as a wrong value.
        record(_name + ":raise:" + std::to_string(type) + ":" + tree.get<std::string>("membership_level", "?"));
        return 0;
    }
    BrowserCode setting_change(std::string a, std::string b, std::string c) override {
        record(_name + ":setting:" + a + b + c);
        return 0;
    }

private:
    std::string _name;
    bool _throws;
};

struct CommonEventRecord {
    int type = 0;
    std::string text;
    int length = 0;
    int calls = 0;
};
CommonEventRecord g_common;
void on_common_event(int type, const char* text, int length) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_common.type = type;
    // Takes exactly length bytes and does not look for a terminator, so the text and the length
    // passed by the caller are checked together.
    g_common.text.assign(text, static_cast<size_t>(length));
    g_common.length = length;
    ++g_common.calls;
}

class NotifyCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_events.clear();
        g_threads.clear();
        g_common = CommonEventRecord();
    }
    // Runs before the members are destroyed, so the callback is taken away while the queues are
    // still up and cannot reach a later test.
    void TearDown() override { base::set_common_event_callback(nullptr); }
    // A member, so googletest's fresh fixture for every test brings its own start of the queues
    // before SetUp and the matching stop after TearDown.
    QueuesRunning _queues;
};

}  // namespace

TEST_F(NotifyCenterTest, ObserversRunOnTheWorkerQueueInRegistrationOrderOneTaskEach) {
    auto a = boost::make_shared<Observer>("a", true);
    auto b = boost::make_shared<Observer>("b");
    base::NotifyCenter::register_event(base::NOTIFY_EVENT_ACTION_ARRIVED, a);
    base::NotifyCenter::register_event(base::NOTIFY_EVENT_ACTION_ARRIVED, b);
    base::NotifyCenter::notify_action_arrived("go");
    drain_queues();
    // a throws; b still hears it, because each observer has its own task.
    EXPECT_EQ((std::vector<std::string>{"a:action:go", "b:action:go"}), events());
    std::thread::id worker;
    // worker is captured by reference and written on the worker thread; the drain that follows is
    // what makes it ready to read.
    base::messageloop::post_worker_task([&worker] { worker = std::this_thread::get_id(); });
    drain_queues();
    for (auto id : g_threads) {
        EXPECT_EQ(worker, id);
    }
    base::NotifyCenter::unregister(base::NOTIFY_EVENT_ACTION_ARRIVED, a);
    base::NotifyCenter::unregister(base::NOTIFY_EVENT_ACTION_ARRIVED, b);
}

TEST_F(NotifyCenterTest, DoubleRegistrationDeliversTwiceAndUnregisterRemovesOne) {
    auto a = boost::make_shared<Observer>("a");
    auto stranger = boost::make_shared<Observer>("s");
    base::NotifyCenter::register_event(base::NOTIFY_EVENT_SETTING_CHANGE, a);
    base::NotifyCenter::register_event(base::NOTIFY_EVENT_SETTING_CHANGE, a);
    // Removing an observer that was never registered must leave both entries of a in place.
    base::NotifyCenter::unregister(base::NOTIFY_EVENT_SETTING_CHANGE, stranger);
    base::NotifyCenter::notify_setting_change("x", "y", "z");
    // Takes away one of the two entries, so "123" arrives once where "xyz" arrived twice. After
    // the second removal "456" reaches nobody.
    base::NotifyCenter::unregister(base::NOTIFY_EVENT_SETTING_CHANGE, a);
    base::NotifyCenter::notify_setting_change("1", "2", "3");
    base::NotifyCenter::unregister(base::NOTIFY_EVENT_SETTING_CHANGE, a);
    base::NotifyCenter::notify_setting_change("4", "5", "6");
    // Nothing was drained between the calls, so the expected list also shows that receivers are
    // settled when notify is called, not when its task runs.
    drain_queues();
    EXPECT_EQ((std::vector<std::string>{"a:setting:xyz", "a:setting:xyz", "a:setting:123"}), events());
}

TEST_F(NotifyCenterTest, UnregisteredAfterPostingStillReceivesAndIsKeptAlive) {
    // Keeps the notification in the queue while the observer is unregistered and dropped; without
    // it the task might be over before that.
    QueueHold hold(Queue::worker);
    auto a = boost::make_shared<Observer>("a");
    boost::weak_ptr<Observer> weak = a;
    base::NotifyCenter::register_event(base::NOTIFY_EVENT_ACTION_ARRIVED, a);
    base::NotifyCenter::notify_action_arrived("late");
    base::NotifyCenter::unregister(base::NOTIFY_EVENT_ACTION_ARRIVED, a);
    a.reset();
    // Registration and local pointer are both gone, so the queued task is what keeps the observer
    // alive. Once it has run, the weak pointer must expire.
    EXPECT_FALSE(weak.expired());
    hold.release();
    drain_queues();
    EXPECT_EQ((std::vector<std::string>{"a:action:late"}), events());
    EXPECT_TRUE(weak.expired());
}

TEST_F(NotifyCenterTest, MembershipChangeReachesObserversAndTheClientAsExactJson) {
    auto member = boost::make_shared<Observer>("m");
    auto raised = boost::make_shared<Observer>("r");
    base::NotifyCenter::register_event(base::NOTIFY_EVENT_MEMBER_SHIP_CHANGE, member);
    base::NotifyCenter::register_event(base::NOTIFY_EVENT_EVENT_RAISE, raised);
    base::set_common_event_callback(&on_common_event);
    base::NotifyCenter::notify_member_ship_change(3);
    drain_queues();
    // One membership change produces two notifications: the level itself, and an event of type 16
    // whose tree carries the level as text.
    EXPECT_EQ((std::vector<std::string>{"m:member:3", "r:raise:16:3"}), events());
    EXPECT_EQ(1, g_common.calls);
    EXPECT_EQ(16, g_common.type);
    EXPECT_EQ("{\"membership_level\":\"3\"}", g_common.text);
    // Length of the JSON without a terminator: two braces, the 16 letters of the key in quotes
    // (18), a colon and "3" in quotes (3) make 24.
    EXPECT_EQ(24, g_common.length);
    base::NotifyCenter::unregister(base::NOTIFY_EVENT_MEMBER_SHIP_CHANGE, member);
    base::NotifyCenter::unregister(base::NOTIFY_EVENT_EVENT_RAISE, raised);
}

TEST_F(NotifyCenterTest, CommonEventWithoutCallbackStillReachesObservers) {
    auto raised = boost::make_shared<Observer>("r");
    base::NotifyCenter::register_event(base::NOTIFY_EVENT_EVENT_RAISE, raised);
    // The result tells whether a client callback was there to call, 0 for none and 1 for one. It
    // says nothing about observers, who hear all three events.
    EXPECT_EQ(0, base::raise_common_event(16, "{\"membership_level\":\"5\"}"));
    base::set_common_event_callback(&on_common_event);
    EXPECT_EQ(1, base::raise_common_event(16, "{\"membership_level\":\"6\"}"));
    base::set_common_event_callback(nullptr);
    EXPECT_EQ(0, base::raise_common_event(16, "{\"membership_level\":\"7\"}"));
    drain_queues();
    EXPECT_EQ((std::vector<std::string>{"r:raise:16:5", "r:raise:16:6", "r:raise:16:7"}), events());
    EXPECT_EQ(1, g_common.calls);
    base::NotifyCenter::unregister(base::NOTIFY_EVENT_EVENT_RAISE, raised);
}

// The reader refuses an empty text as it refuses any other that is not JSON:
// one line is logged and no observer hears of it; the client's callback is
// still called through raise_common_event.
TEST_F(NotifyCenterTest, UnreadableEventTextIsLoggedOnceAndDeliversNothing) {
    LogCapture capture;
    capture.install();
    auto raised = boost::make_shared<Observer>("r");
    base::NotifyCenter::register_event(base::NOTIFY_EVENT_EVENT_RAISE, raised);
    base::set_common_event_callback(&on_common_event);
    const struct {
        const char* what;
        std::string text;
        // Selects the entry point: true goes through raise_common_event, which also calls the
        // client, false straight to notify_event_raise, which must not.
        bool common_event;
    } cases[] = {
        {"not json", "{not json", false},
        {"empty", "", false},
        {"cut short", "{\"membership_level\":", false},
        {"nested deeper than the reader's limit", std::string(100, '[') + std::string(100, ']'), false},
        {"empty, raised as a common event", "", true},
        {"not json, raised as a common event", "{not json", true},
    };
    // A running total, because g_common is reset per test and not per case.
    int client_calls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        capture.clear();
        if (c.common_event) {
            EXPECT_EQ(1, base::raise_common_event(16, c.text));
            ++client_calls;
        } else {
            base::NotifyCenter::notify_event_raise(16, c.text);
        }
        ASSERT_TRUE(capture.wait_for("NotifyCenter::notify_event_raise exception["));
        // The awaited line may be followed by others or by an observer task; draining first makes
        // the checks for exactly one line and no events meaningful.
        drain_queues();
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(1u, capture.lines().size());
        EXPECT_EQ(client_calls, g_common.calls);
        // The log must not repeat the event's text. An empty text is part of any string, so the
        // check would mean nothing for it.
        if (!c.text.empty()) {
            EXPECT_FALSE(capture.contains(c.text));
        }
    }
    base::NotifyCenter::unregister(base::NOTIFY_EVENT_EVENT_RAISE, raised);
}

TEST_F(NotifyCenterTest, BaseHandlersDoNothing) {
    // Handlers are called directly on the base class and not through a queue, so this pins the
    // result 0 that an observer inherits for events it does not override.
    base::NotifyCenter plain;
    boost::property_tree::ptree tree;
    EXPECT_EQ(0, plain.init_internal_state());
    EXPECT_EQ(0, plain.clear_internal_state());
    EXPECT_EQ(0, plain.member_ship_change(1));
    EXPECT_EQ(0, plain.privilege_card_changed(base::PRIVILEGE_INFO()));
    EXPECT_EQ(0, plain.setting_change("a", "b", "c"));
    EXPECT_EQ(0, plain.action_arrived("x"));
    EXPECT_EQ(0, plain.up_down_msg_arrived(true, tree));
    EXPECT_EQ(0, plain.enterprise_type_change(2));
    EXPECT_EQ(0, plain.garn_plugin_event(1, tree));
    EXPECT_EQ(0, plain.ipc_message(tree));
    EXPECT_EQ(0, plain.event_raise(16, tree));
}

}  // namespace quendra::drovik::lumivex::test
