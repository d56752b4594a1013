#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "base/darwin/darwin_notify_center.h"
#include "base/darwin/darwin_root.h"
#include "base/darwin/user_defaults.h"
#include "base/platform_api_mac.h"
#include "base/safe_refcount_object.h"
#include "base/seams_for_testing.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/scoped_env.h"
#include "support/scoped_settings.h"
#include "support/temp_dir.h"
#include "workspace/ipc_overlay_icon.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace darwin = base::darwin;
namespace platform = base::platform;
namespace seams = base::seams;
using base::SafeRefcountObject;
using workspace::IPCOverlayIcon;

typedef std::map<std::string, std::string> Values;

const char g_default_suite[] = LUMIVEX_APP_GROUP_ID;
const char g_default_extension[] = LUMIVEX_HOST_BUNDLE_ID ".FinderSync";

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

bool contains_line(const std::string& path, const std::string& wanted) {
    for (const auto& line : read_lines(path)) {
        if (line == wanted) {
            return true;
        }
    }
    return false;
}

// What observers were called with, and on which thread.
class Received {
public:
    workspace::IPCObserverCallback callback() {
        return [this](const std::string& event, const Values& data) {
            std::lock_guard<std::mutex> lock(_mutex);
            _events.push_back(Event{event, data, std::this_thread::get_id()});
        };
    }
    struct Event {
        std::string name;
        Values data;
        std::thread::id thread;
    };
    std::vector<Event> events() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _events;
    }
    size_t count(const std::string& name) {
        size_t n = 0;
        for (const auto& e : events()) {
            n += e.name == name ? 1 : 0;
        }
        return n;
    }

private:
    std::mutex _mutex;
    std::vector<Event> _events;
};

// Delivery runs on one thread in posting order: once a later notification
// reached the test, every earlier one has been handled.
class DeliveryMark {
public:
    DeliveryMark() : _seen(0) {
        darwin::notification_center_add_observer(darwin::get_darwin_notify_center(), this, &DeliveryMark::on_mark,
                                                 "test.mark");
    }
    ~DeliveryMark() { darwin::notification_center_remove_every_observer(darwin::get_darwin_notify_center(), this); }

    bool pass() {
        int before = _seen.load();
        darwin::notification_center_post_notification(darwin::get_darwin_notify_center(), "test.mark", true);
        return wait_until([&] { return _seen.load() > before; });
    }

private:
    static void on_mark(darwin::NotificationCenterRef, void* observer, const std::string&) {
        static_cast<DeliveryMark*>(observer)->_seen++;
    }
    std::atomic<int> _seen;
};

// The stand-in's state, a fake pluginkit first on PATH and the four queues.
class OverlayLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        darwin::set_root_dir(_root.path());
        boost::filesystem::create_directories(_root.file("bin"));
        boost::filesystem::create_symlink(LUMIVEX_FAKE_PLUGINKIT, _root.file("bin/pluginkit"));
        _record = _root.file("pluginkit.txt");
        _path.reset(new ScopedEnv("PATH", (_root.file("bin") + ":/usr/bin:/bin").c_str()));
        _record_env.reset(new ScopedEnv("LUMIVEX_FAKE_PLUGINKIT_RECORD", _record.c_str()));
        _capture.install();
    }
    void TearDown() override {
        _capture.remove();
        darwin::set_root_dir("");
    }

    // The arguments of every pluginkit run, oldest first.
    std::vector<std::string> pluginkit_runs() {
        std::vector<std::string> runs;
        for (const auto& line : read_lines(_record)) {
            size_t tab = line.find('\t');
            runs.push_back(tab == std::string::npos ? std::string() : line.substr(tab + 1));
        }
        return runs;
    }
    std::vector<long long> pluginkit_times() {
        std::vector<long long> times;
        for (const auto& line : read_lines(_record)) {
            times.push_back(std::stoll(line.substr(0, line.find('\t'))));
        }
        return times;
    }
    std::string use_run() const { return std::string("-e\tuse\t-i\t") + g_default_extension; }
    std::string ignore_run() const { return std::string("-e\tignore\t-i\t") + g_default_extension; }

    // What the extension sees of the suite.
    darwin::UserDefaults suite(const std::string& name = g_default_suite) {
        return *darwin::UserDefaults::init_with_suite_name(name);
    }

    // Posts a notification as the extension does, after writing its values.
    void post_as_extension(const std::string& event, const std::string& path, const std::string& status) {
        ASSERT_TRUE(suite().set_string(path, "path"));
        ASSERT_TRUE(suite().set_string(status, "status"));
        ASSERT_TRUE(darwin::notification_center_post_notification(darwin::get_darwin_notify_center(), event, true));
    }

    // Writes a beat and moves the host's clock forward to `seconds` after it,
    // half a second into that second, so that the check does not straddle
    // one. The beat is chosen so that the clock never moves backwards.
    void beat_seconds_ago(long long seconds) {
        seams::reset_clock_for_testing();
        long long real_ms = platform::get_now_milliseconds_time();
        long long beat = real_ms / 1000 - seconds + 1;
        ASSERT_TRUE(suite().set_string(std::to_string(beat), "heart_beat"));
        _clock.advance(std::chrono::milliseconds((beat + seconds) * 1000 + 500 - real_ms));
    }

    TempDir _root;
    seams::ScopedClockOffset _clock;
    QueuesRunning _queues;
    LogCapture _capture;
    std::string _record;
    std::unique_ptr<ScopedEnv> _path;
    std::unique_ptr<ScopedEnv> _record_env;
};

// ---- Keys, texts and the shared store --------------------------------------

TEST_F(OverlayLinkTest, KeysAndTheirHelpTexts) {
    IPCOverlayIcon link;
    std::vector<std::string> keys = link.get_key_supported();
    ASSERT_EQ(18u, keys.size());
    EXPECT_EQ("log_status", keys.front());
    EXPECT_EQ("heart_beat", keys[5]);
    EXPECT_EQ("ent_change", keys.back());

    struct {
        const char* key;
        const char* starts;
    } cases[] = {
        {"log_status", "属性：获取登陆状态"}, {"sync_dir_list", "属性：同步目录列表"},
        {"refresh", "事件：用于通知刷新目录"}, {"move_to_sync", "事件：用于appex通知主进程，移动至同步空间"},
        {"heart_beat", ""},                 {"cloud_print", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(0u, link.get_describe_from_key(c.key).find(c.starts)) << c.key;
        EXPECT_EQ(std::string(c.starts).empty(), link.get_describe_from_key(c.key).empty()) << c.key;
    }
    EXPECT_EQ(0, link.add_move_to_sync_static());
    EXPECT_EQ(0, link.add_finder_sync_static(true));
}

TEST_F(OverlayLinkTest, ValuesReachTheSuiteOnlyForTheirKeys) {
    IPCOverlayIcon link;
    ASSERT_EQ(0, link.initialize());
    struct {
        const char* key;
        bool writable;
        bool readable;
    } cases[] = {
        {"log_status", true, true},          {"sync_user_dir", true, true},     {"root_dir", true, true},
        {"sync_list", true, true},           {"sync_dir_list", true, true},     {"heart_beat", true, true},
        {"ent_log_status", true, true},      {"ent_sync_user_dir", true, true}, {"ent_root_dir", true, true},
        {"ent_sync_list", true, true},       {"ent_sync_dir_list", true, true}, {"sync_dir_blacklist", true, false},
        {"ent_sync_enable", true, false},    {"path", false, false},            {"status", false, false},
        {"change", false, false},            {"cloud_print", false, false},     {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::string value = std::string("值 of ") + c.key;
        EXPECT_EQ(c.writable, link.write_value(c.key, value));
        // The extension reads what the host wrote.
        EXPECT_EQ(c.writable, suite().string_for_key(c.key).value_or("") == value);
        if (*c.key != '\0') {
            ASSERT_TRUE(suite().set_string("from the extension", c.key));
        }
        std::string read = "preset";
        EXPECT_EQ(c.readable, link.read_value(c.key, read));
        EXPECT_EQ(c.readable ? "from the extension" : "preset", read);
    }
    std::string missing = "preset";
    ASSERT_TRUE(suite().remove_object("root_dir"));
    EXPECT_TRUE(link.read_value("root_dir", missing));
    EXPECT_EQ("", missing);
    // No NSString can be made of bytes that are not UTF-8.
    EXPECT_FALSE(link.write_value("root_dir", "\xff\xfe"));
    link.uninitialize();
}

TEST_F(OverlayLinkTest, XmlDocumentFillsItsFiveKeysInOrder) {
    IPCOverlayIcon link;
    ASSERT_EQ(0, link.initialize());
    EXPECT_TRUE(link.write_value_with_xml(
        "<ipcdata><status><login_status>2</login_status></status><sync><sync_user_path>/u</sync_user_path>"
        "<sync_root_path>/r</sync_root_path><synchronizing_file_list>a｜b</synchronizing_file_list>"
        "<sync_dir_list>/r/x</sync_dir_list></sync></ipcdata>"));
    Values expected = {{"log_status", "2"}, {"sync_user_dir", "/u"}, {"root_dir", "/r"}, {"sync_list", "a｜b"},
                       {"sync_dir_list", "/r/x"}};
    for (const auto& kv : expected) {
        EXPECT_EQ(kv.second, suite().string_for_key(kv.first).value_or("")) << kv.first;
    }

    struct {
        const char* name;
        const char* xml;
        const char* log_status;  // what the first key holds afterwards
    } cases[] = {
        {"not XML", "<ipcdata><status>", "2"},
        {"empty", "", "2"},
        {"no sync part", "<ipcdata><status><login_status>0</login_status></status></ipcdata>", "0"},
        {"other root", "<other><status><login_status>3</login_status></status></other>", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(link.write_value_with_xml(c.xml));
        EXPECT_EQ(c.log_status, suite().string_for_key("log_status").value_or(""));
        EXPECT_EQ("/u", suite().string_for_key("sync_user_dir").value_or(""));
    }
    drain_queues();
    EXPECT_EQ(4u, _capture.count_containing("IPCOverlayIcon::write_value_with_xmlexception"));
    link.uninitialize();
}

// ---- Events from the extension ---------------------------------------------

TEST_F(OverlayLinkTest, EveryAcceptedEventReachesItsObserver) {
    const char* events[] = {"change",       "refresh",     "history",         "error_reason",
                            "move_to_sync", "cloud_print", "change_sync_dir", "add_blacklist_dir",
                            "delete_blacklist_dir", "ent_change", "change_ent_sync_dir"};
    IPCOverlayIcon link;
    Received received;
    EXPECT_FALSE(link.add_observer("change", received.callback())) << "before initialize";
    ASSERT_EQ(0, link.initialize());
    for (const char* event : events) {
        EXPECT_TRUE(link.add_observer(event, received.callback())) << event;
    }
    for (const char* refused : {"heart_beat", "log_status", "path", "", "CHANGE", "fake_finder_sync.quit"}) {
        EXPECT_FALSE(link.add_observer(refused, received.callback())) << refused;
    }
    EXPECT_FALSE(link.add_observer("change", workspace::IPCObserverCallback()));

    DeliveryMark mark;
    for (const char* event : events) {
        post_as_extension(event, std::string("/sync/") + event, "3");
        ASSERT_TRUE(mark.pass());
    }
    // Refused names were never observed.
    post_as_extension("heart_beat", "/x", "0");
    ASSERT_TRUE(mark.pass());

    std::vector<Received::Event> got = received.events();
    ASSERT_EQ(11u, got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(events[i], got[i].name);
        EXPECT_EQ((Values{{"path", std::string("/sync/") + events[i]}, {"status", "3"}}), got[i].data);
        EXPECT_NE(std::this_thread::get_id(), got[i].thread);
    }
    link.uninitialize();
}

TEST_F(OverlayLinkTest, ObserversGoWithUninitializeAndALaterCallbackReplacesAnEarlier) {
    IPCOverlayIcon link;
    ASSERT_EQ(0, link.initialize());
    Received first;
    Received second;
    ASSERT_TRUE(link.add_observer("refresh", first.callback()));
    ASSERT_TRUE(link.add_observer("refresh", second.callback()));
    DeliveryMark mark;
    post_as_extension("refresh", "*", "1");
    ASSERT_TRUE(mark.pass());
    EXPECT_EQ(0u, first.count("refresh"));
    EXPECT_EQ(1u, second.count("refresh"));

    link.uninitialize();
    post_as_extension("refresh", "*", "1");
    ASSERT_TRUE(mark.pass());
    EXPECT_EQ(1u, second.count("refresh"));
    EXPECT_FALSE(link.add_observer("refresh", second.callback())) << "the center reference is gone";
}

TEST_F(OverlayLinkTest, UninitializeWaitsForAnObserverThatIsRunning) {
    IPCOverlayIcon link;
    ASSERT_EQ(0, link.initialize());
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished(false);
    ASSERT_TRUE(link.add_observer("change", [&](const std::string&, const Values&) {
        entered.set_value();
        released.wait();
        finished = true;
    }));
    post_as_extension("change", "/a", "1");
    ASSERT_EQ(std::future_status::ready, entered.get_future().wait_for(std::chrono::seconds(10)));
    std::future<bool> stopping = std::async(std::launch::async, [&] {
        link.uninitialize();
        return finished.load();
    });
    // The running observer holds no lock of the link.
    EXPECT_TRUE(link.write_value("root_dir", "/r"));
    release.set_value();
    EXPECT_TRUE(stopping.get()) << "uninitialize returned while its observer was still running";
}

// ---- Settings --------------------------------------------------------------

TEST_F(OverlayLinkTest, SettingsNameTheSuiteAndTheExtension) {
    {
        ScopedSettings settings(
            R"({"application": {"finder_sync_suite": "group.test.other", "finder_sync_extension_id": "com.test.Ext-2"}})");
        IPCOverlayIcon link;
        ASSERT_EQ(0, link.initialize());
        EXPECT_TRUE(suite("group.test.other").string_for_key("heart_beat"));
        EXPECT_FALSE(suite().string_for_key("heart_beat"));
        link.uninitialize();
        EXPECT_EQ((std::vector<std::string>{"-e\tuse\t-i\tcom.test.Ext-2", "-e\tignore\t-i\tcom.test.Ext-2"}),
                  pluginkit_runs());
    }
    const char* refused[] = {"a b", "x;rm -rf ~", "-e", ".hidden", "a/b", "com.test.É", "$(id)"};
    for (const char* id : refused) {
        SCOPED_TRACE(id);
        ScopedSettings settings(std::string(R"({"application": {"finder_sync_extension_id": ")") + id + "\"}}");
        IPCOverlayIcon link;
        ASSERT_EQ(0, link.initialize());
        link.uninitialize();
    }
    EXPECT_EQ(2u, pluginkit_runs().size()) << "no refused identifier reached pluginkit";
    drain_queues();
    EXPECT_EQ(2 * (sizeof(refused) / sizeof(refused[0])), _capture.count_containing("finder sync extension id refused"));

    ScopedSettings bad_suite(R"({"application": {"finder_sync_suite": "../escape"}})");
    SafeRefcountObject<IPCOverlayIcon> holder;
    EXPECT_EQ(5, holder.initialize());
    EXPECT_FALSE(holder.get());
}

// ---- With the extension in another process ---------------------------------

class ExtensionProcess {
public:
    ExtensionProcess(const TempDir& root, const std::string& beat_ms, const std::vector<std::string>& events)
        : _log(root.file("extension.txt")), _process(arguments(root, beat_ms, events)) {}

    bool ready() {
        return _process.started() && wait_until([&] { return contains_line(_log, "ready"); });
    }
    bool saw(const std::string& line) {
        return wait_until([&] { return contains_line(_log, line); });
    }
    // Asks it to end; its exit status.
    int quit() {
        darwin::notification_center_post_notification(darwin::get_darwin_notify_center(), "fake_finder_sync.quit",
                                                       true);
        return _process.wait();
    }

private:
    std::vector<std::string> arguments(const TempDir& root, const std::string& beat_ms,
                                       const std::vector<std::string>& events) {
        std::vector<std::string> argv = {LUMIVEX_FAKE_FINDER_SYNC, root.path(), g_default_suite, _log, beat_ms,
                                         "history"};
        argv.insert(argv.end(), events.begin(), events.end());
        return argv;
    }

    std::string _log;
    ChildProcess _process;
};

TEST_F(OverlayLinkTest, PostsReachTheExtensionAndItsRepliesTheHost) {
    SafeRefcountObject<IPCOverlayIcon> holder;
    ASSERT_EQ(0, holder.initialize());
    boost::shared_ptr<IPCOverlayIcon> link = holder.get();
    Received received;
    ASSERT_TRUE(link->add_observer("history", received.callback()));
    ExtensionProcess extension(_root, "200", {"refresh", "change"});
    ASSERT_TRUE(extension.ready());

    EXPECT_TRUE(link->post_event("refresh", {{"path", "/sync/a b"}, {"status", "2"}}));
    EXPECT_TRUE(extension.saw("refresh\t/sync/a b\t2"));
    ASSERT_TRUE(wait_until([&] { return received.count("history") == 1; }));
    EXPECT_EQ((Values{{"path", "echo:/sync/a b"}, {"status", "2"}}), received.events()[0].data);

    // Missing values travel empty.
    EXPECT_TRUE(link->post_event("change", {{"path", "/sync/同步空间/c"}}));
    EXPECT_TRUE(extension.saw("change\t/sync/同步空间/c\t"));
    ASSERT_TRUE(wait_until([&] { return received.count("history") == 2; }));
    EXPECT_EQ((Values{{"path", "echo:/sync/同步空间/c"}, {"status", ""}}), received.events()[1].data);

    EXPECT_EQ(0, extension.quit());
    holder.uninitialize();
    EXPECT_EQ((std::vector<std::string>{use_run(), ignore_run()}), pluginkit_runs());
}

TEST_F(OverlayLinkTest, TheExtensionIsAliveSixSecondsAfterItsBeatAndNotSeven) {
    IPCOverlayIcon link;
    ASSERT_EQ(0, link.initialize());
    ExtensionProcess extension(_root, "0", {"refresh"});
    ASSERT_TRUE(extension.ready());
    struct {
        long long seconds;
        bool alive;
    } cases[] = {{0, true}, {6, true}, {7, false}, {60, false}, {-6, true}, {-7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        beat_seconds_ago(c.seconds);
        EXPECT_EQ(c.alive, link.check_finder_sync_alive());
    }

    // The extension gets a post six seconds after its last beat, not seven.
    beat_seconds_ago(6);
    EXPECT_TRUE(link.post_event("refresh", {{"path", "/six"}, {"status", "1"}}));
    EXPECT_TRUE(extension.saw("refresh\t/six\t1"));
    beat_seconds_ago(7);
    EXPECT_FALSE(link.post_event("refresh", {{"path", "/seven"}, {"status", "1"}}));
    EXPECT_EQ(0, extension.quit());
    EXPECT_FALSE(contains_line(_root.file("extension.txt"), "refresh\t/seven\t1"));
    link.uninitialize();
}

TEST_F(OverlayLinkTest, ABeatThatIsNoNumberIsNotAlive) {
    IPCOverlayIcon link;
    ASSERT_EQ(0, link.initialize());
    for (const char* beat : {"", "soon", "12x", "99999999999999999999"}) {
        ASSERT_TRUE(suite().set_string(beat, "heart_beat"));
        EXPECT_FALSE(link.check_finder_sync_alive()) << beat;
    }
    drain_queues();
    EXPECT_EQ(3u, _capture.count_containing("is_instant_speed_statistic_enable lexical_cast"));
    link.uninitialize();
}

TEST_F(OverlayLinkTest, ASilentExtensionIsEnabledAndRestartedThreeTimesAtMost) {
    IPCOverlayIcon link;
    ASSERT_EQ(0, link.initialize());
    _clock.advance(std::chrono::seconds(60));
    std::vector<std::string> expected = {use_run()};
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        for (int post = 0; post < 3; ++post) {
            EXPECT_FALSE(link.post_event("refresh", {{"path", "/p"}, {"status", "1"}}));
            expected.push_back(use_run());
        }
        if (round <= 3) {
            expected.push_back(ignore_run());
            expected.push_back(use_run());
        }
        ASSERT_EQ(expected, pluginkit_runs());
        if (round <= 3) {
            std::vector<long long> times = pluginkit_times();
            EXPECT_GE(times[times.size() - 1] - times[times.size() - 2], 500) << "ignore, then use 0.5 s later";
        }
    }
    // A post to a live extension runs no pluginkit.
    ASSERT_TRUE(suite().set_string(std::to_string(platform::get_current_time()), "heart_beat"));
    EXPECT_TRUE(link.post_event("refresh", {{"path", "/p"}, {"status", "1"}}));
    EXPECT_EQ(expected.size(), pluginkit_runs().size());
    link.uninitialize();
    EXPECT_EQ(ignore_run(), pluginkit_runs().back());
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
