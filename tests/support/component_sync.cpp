#include "support/component_sync.h"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "base/platform_api_mac.h"
#include "lumivex/lumi_vex.h"

namespace quendra::drovik::lumivex::test {

namespace {

// What the component logs when it takes a refresh.
const char kTimerStartLine[] = "LumivexFileListManager::start_refresh_cache_file_timer";
// The refresh timer's period.
const std::chrono::seconds kRefreshPeriod(13);
// A quiet service for this long means the component waits on a timer.
const std::chrono::milliseconds kQuiet(250);

}  // namespace

ComponentSync::ComponentSync(const ServiceRun& run, const std::string& data_dir)
    : _run(run), _settings(run.settings_document()), _resources(run.resource_dir()), _running(false), _refreshes(0) {
    EXPECT_TRUE(_settings.ok());
    // The client makes its data directory; the component only opens files in it.
    ::mkdir(data_dir.c_str(), 0755);
    _log.install();
    // Moved at least a little before any timer starts, so that every wait is
    // cut into slices and notices the later moves.
    const long long uptime = base::platform::get_tick_count();
    _clock.advance(std::chrono::milliseconds(std::max(1LL, kLatestFirstDueMs + 1000 - uptime)));
    EXPECT_EQ(0, init(data_dir));
    _running = true;
    IPicProcesser* processer = get_lumi_vex_processer();
    EXPECT_EQ(0, processer->set_common_param(_run.client_document()));
    EXPECT_EQ(0, processer->set_internal_param(_run.login_state_document()));
}

ComponentSync::~ComponentSync() { stop(); }

void ComponentSync::stop() {
    if (_running) {
        // A processor that has reported holds itself for a second before it
        // goes: give the last ones their second.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        uninit();
        _running = false;
    }
}

bool ComponentSync::refresh() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const size_t before = _log.count_containing(kTimerStartLine);
        get_lumi_vex_processer()->refresh_cache();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < end) {
            if (_log.count_containing(kTimerStartLine) > before) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return false;
}

std::string ComponentSync::log_tail(size_t lines) const {
    const std::vector<LogLine> all = _log.lines();
    std::string text;
    for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) {
        text += "\n  [" + std::to_string(all[i].level) + "] " + all[i].text;
    }
    return text;
}

long long ComponentSync::request_log_size() const {
    struct stat info;
    return ::stat(_run.request_log_path().c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

bool ComponentSync::drive(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    long long seen = request_log_size();
    auto last_change = std::chrono::steady_clock::now();
    auto quiet = kQuiet;
    int fruitless_moves = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const long long size = request_log_size();
        const auto now = std::chrono::steady_clock::now();
        if (size != seen) {
            seen = size;
            last_change = now;
            quiet = kQuiet;
            fruitless_moves = 0;
            continue;
        }
        if (now - last_change < quiet) {
            continue;
        }
        // Nothing came of three moves: the component gave up until its 600 s
        // timer, or a request hangs until its time-out. Ask again, and move
        // on more slowly, so that the clock does not run far ahead of a hung
        // request.
        if (++fruitless_moves % 4 == 0) {
            ++_refreshes;
            refresh();
        }
        if (fruitless_moves >= 4) {
            quiet = std::min<std::chrono::milliseconds>(quiet * 2, std::chrono::seconds(4));
        }
        _clock.advance(kRefreshPeriod);
        last_change = now;
    }
    return done();
}

}  // namespace quendra::drovik::lumivex::test
