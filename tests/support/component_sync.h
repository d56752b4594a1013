#ifndef LUMIVEX_TESTS_SUPPORT_COMPONENT_SYNC_H
#define LUMIVEX_TESTS_SUPPORT_COMPONENT_SYNC_H

// The component in this process, started on a data directory and logged in
// to a running stand-in cloud service through its exported interface, the
// way the stand-in client does it; instead of waiting for its 13 s refresh
// timer, the clock is moved on whenever the service sees no request.
//
//   ComponentSync sync(service.run(), dir.dir());
//   ASSERT_TRUE(sync.refresh());
//   ASSERT_TRUE(sync.drive([&] { return library_complete(); }, std::chrono::seconds(120)));
//   sync.stop();                                   // uninit: the files are closed

#include <chrono>
#include <functional>
#include <string>

#include "base/seams_for_testing.h"
#include "support/cloud_service_process.h"
#include "support/log_capture.h"

namespace quendra::drovik::lumivex::test {

class ComponentSync {
public:
    // Points the settings and the resource folder at the run, moves the clock
    // past the uptime a first sync waits for, calls init and logs in.
    ComponentSync(const ServiceRun& run, const std::string& data_dir);
    ~ComponentSync();
    ComponentSync(const ComponentSync&) = delete;
    ComponentSync& operator=(const ComponentSync&) = delete;

    // refresh_cache until the component takes it: it logs the restart of its
    // refresh timer. It refuses one until it has read its stored cursors.
    bool refresh();
    // Until done() holds or `limit` is over: each time the service has seen no
    // request for a while, the clock moves on by the refresh timer's 13 s; when
    // three moves running bring no request (the component waits 600 s after a
    // failed sync), refresh() again, as a client would. True when done.
    bool drive(const std::function<bool()>& done, std::chrono::seconds limit);
    // uninit; the component's files are closed afterwards.
    void stop();

    const LogCapture& log() const { return _log; }
    // The component's last log lines, one a line, for a failure message.
    std::string log_tail(size_t lines = 40) const;
    // How often drive() asked for a refresh again.
    int refreshes() const { return _refreshes; }

private:
    long long request_log_size() const;

    ServiceRun _run;
    base::seams::ScopedClockOffset _clock;
    base::seams::ScopedSettingsDocument _settings;
    base::seams::ScopedResourceDir _resources;
    LogCapture _log;
    bool _running;
    int _refreshes;
};

// The latest a never-synced data type falls due: after 540,001 ms of uptime.
const long long kLatestFirstDueMs = 540001;

}  // namespace quendra::drovik::lumivex::test

#endif
