// Plays the Finder Sync extension for the tests, through the same stand-in
// services the extension would use on macOS (the app-group suite and Darwin
// notifications):
//
//   fake_finder_sync ROOT SUITE LOG BEAT_MS REPLY EVENT...
//
// It uses the stand-in's state under ROOT, writes "heart_beat" (seconds since
// the epoch) at once and then every BEAT_MS milliseconds (0: only once), and
// observes each EVENT. On one it appends "EVENT<tab>path<tab>status" (read from
// the suite) to LOG, writes "echo:" + path and the status back and posts REPLY.
// It writes "ready" to LOG once it observes, and ends on the notification
// "fake_finder_sync.quit".

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "base/darwin/darwin_notify_center.h"
#include "base/darwin/darwin_root.h"
#include "base/darwin/user_defaults.h"

namespace darwin = quendra::drovik::base::darwin;

namespace {

const char g_quit[] = "fake_finder_sync.quit";

std::mutex g_mutex;
std::condition_variable g_quit_cv;
bool g_quit_seen = false;

std::string g_log;
std::string g_reply;
boost::optional<darwin::UserDefaults> g_suite;

void append_log(const std::string& line) {
    int fd = open(g_log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        std::string text = line + "\n";
        if (write(fd, text.data(), text.size()) < 0) {
            // The test sees the missing line.
        }
        close(fd);
    }
}

void beat() { g_suite->set_string(std::to_string(static_cast<long long>(std::time(nullptr))), "heart_beat"); }

void on_notification(darwin::NotificationCenterRef center, void* /*observer*/, const std::string& name) {
    if (name == g_quit) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_quit_seen = true;
        g_quit_cv.notify_all();
        return;
    }
    std::string path = g_suite->string_for_key("path").value_or("");
    std::string status = g_suite->string_for_key("status").value_or("");
    append_log(name + "\t" + path + "\t" + status);
    g_suite->set_string("echo:" + path, "path");
    g_suite->set_string(status, "status");
    darwin::notification_center_post_notification(center, g_reply, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        return 2;
    }
    darwin::set_root_dir(argv[1]);
    g_suite = darwin::UserDefaults::init_with_suite_name(argv[2]);
    g_log = argv[3];
    long beat_ms = std::strtol(argv[4], nullptr, 10);
    g_reply = argv[5];
    if (!g_suite) {
        return 3;
    }
    beat();
    darwin::NotificationCenterRef center = darwin::get_darwin_notify_center();
    int observer = 0;
    std::vector<std::string> events(argv + 6, argv + argc);
    events.push_back(g_quit);
    for (const auto& event : events) {
        if (!darwin::notification_center_add_observer(center, &observer, &on_notification, event)) {
            return 4;
        }
    }
    append_log("ready");
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        while (!g_quit_seen) {
            if (beat_ms <= 0) {
                g_quit_cv.wait(lock);
                continue;
            }
            if (!g_quit_cv.wait_for(lock, std::chrono::milliseconds(beat_ms), [] { return g_quit_seen; })) {
                beat();
            }
        }
    }
    darwin::notification_center_remove_every_observer(center, &observer);
    return 0;
}
