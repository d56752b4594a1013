// The client application, as far as this repository needs one: it loads
// liblumivex.so at run time, drives it through its exported entry points and
// the IPicProcesser interface only, and prints what comes back.
//
//   lumivex_client --data DIR [--library PATH] [--service RUN_DIR] [--timeout SECONDS]
//                  [--query JSON]... [--queries FILE] [--full] [--verbose]
//
// With --service it is the client of a running stand-in cloud service: it
// logs in with the service's documents, asks for a refresh, shows the sync
// as rows arrive and then runs the service's queries over what was synced.
// Without it, it searches the library already in DIR.

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lumivex/lumi_vex.h"
#include "lumivex/lumi_vex_for_testing.h"
#include "stand_in_client/cloud_run.h"
#include "stand_in_client/search_output.h"
#include "stand_in_client/store_watch.h"
#include "stand_in_client/sync_progress.h"

namespace {

struct Answer {
    BrowserCode code = 0;
    std::string text;
    std::string thread;
};

struct ClientState {
    std::mutex mutex;
    std::condition_variable cv;
    std::map<long long, Answer> answers;
    bool verbose = false;
    // Data types whose diff the component logged as started, in order.
    std::deque<int> started_types;
    // How often the component logged that its refresh timer was (re)started,
    // and that it refused a refresh.
    long long timer_starts = 0;
    long long refusals = 0;
};

ClientState g_state;

// What the component logs when it takes a refresh, when it refuses one and
// when a type's diff starts; the client follows the sync by these lines.
const char kTimerStartLine[] = "start_refresh_cache_file_timer";
const char kRefusedLine[] = "LumivexFileListManager::refresh_cache refused:";
const char kDiffStartLine[] = "start_data_diff type=";

// A never-synced data type is due once the uptime passes a random 60 to 90 %
// of the component's 600 s validity: at the latest after 540,001 ms.
const long long kLatestFirstDueMs = 540001;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string thread_name() {
    std::ostringstream out;
    out << std::this_thread::get_id();
    return out.str();
}

const char* level_name(int level) {
    switch (level) {
        case 0: return "trace";
        case 16: return "debug";
        case 32: return "info";
        case 48: return "warning";
        case 64: return "error";
        default: return "level";
    }
}

// The component's log lines arrive on its worker thread; warnings and errors
// are shown, the rest with --verbose.
void on_log(quendra::drovik::lumivex::LogClass level, const char* text) {
    {
        std::lock_guard<std::mutex> lock(g_state.mutex);
        if (std::strstr(text, kTimerStartLine) != nullptr) {
            ++g_state.timer_starts;
            g_state.cv.notify_all();
        }
        if (std::strstr(text, kRefusedLine) != nullptr) {
            ++g_state.refusals;
            g_state.cv.notify_all();
        }
        const char* diff = std::strstr(text, kDiffStartLine);
        if (diff != nullptr) {
            g_state.started_types.push_back(std::atoi(diff + sizeof(kDiffStartLine) - 1));
        }
    }
    if (g_state.verbose || level >= quendra::drovik::lumivex::LOG_CLASS_WARNING) {
        std::fprintf(stderr, "   [component log, %s] %s\n", level_name(static_cast<int>(level)), text);
    }
}

void on_search_result(void* user_data, long long cookie, BrowserCode code, std::string result) {
    ClientState* state = static_cast<ClientState*>(user_data);
    std::lock_guard<std::mutex> lock(state->mutex);
    Answer& answer = state->answers[cookie];
    answer.code = code;
    answer.text = std::move(result);
    answer.thread = thread_name();
    state->cv.notify_all();
}

template <typename Fn>
Fn resolve(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "lumivex_client: %s is not exported: %s\n", name, dlerror());
        std::exit(2);
    }
    return reinterpret_cast<Fn>(symbol);
}

void usage() {
    std::fprintf(stderr,
                 "usage: lumivex_client --data DIR [--library PATH] [--service RUN_DIR] [--timeout SECONDS]\n"
                 "                      [--query JSON]... [--queries FILE] [--full] [--verbose]\n");
}

std::string duration_text(long long ms) {
    const long long s = ms / 1000;
    char text[64];
    if (s >= 3600) {
        std::snprintf(text, sizeof(text), "%lld h %lld min", s / 3600, s % 3600 / 60);
    } else if (s >= 60) {
        std::snprintf(text, sizeof(text), "%lld min %lld s", s / 60, s % 60);
    } else {
        std::snprintf(text, sizeof(text), "%.1f s", static_cast<double>(ms) / 1000.0);
    }
    return text;
}

// The uptime rule: where the machine has been up too briefly for a first
// sync, the component's clock is moved on, openly.
void apply_uptime_rule(void* library) {
    using AdvanceClock = decltype(&lumi_vex_advance_clock_for_testing);
    auto advance = resolve<AdvanceClock>(library, "lumi_vex_advance_clock_for_testing");
    const long long uptime = advance(0);
    std::printf("\n== the uptime rule\n");
    std::printf("   The component syncs a data type it has never synced only after 6 to 9 minutes of uptime.\n");
    if (uptime > kLatestFirstDueMs) {
        std::printf("   This machine has been up for %s: nothing to wait for.\n", duration_text(uptime).c_str());
        return;
    }
    const long long move = kLatestFirstDueMs + 1000 - uptime;
    std::printf("   This machine has been up for only %s. Rather than wait, the client moves the component's\n"
                "   clock forward by %s (lumi_vex_advance_clock_for_testing, a hook for tests only).\n",
                duration_text(uptime).c_str(), duration_text(move).c_str());
    const long long now = advance(move);
    std::printf("   Done: the component's clock now reads %s of uptime.\n", duration_text(now).c_str());
}

// A refresh is taken only once the component has read its stored sync
// cursors and holds the login state; until then it is refused. Either answer
// is logged at once: a taken refresh restarts the refresh timer, a refused
// one says why. So the client waits for one of the two lines, not for a
// fixed while, and asks again soon after a refusal.
bool refresh_until_taken(IPicProcesser* processer) {
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(25);
    const auto retry = std::chrono::milliseconds(50);
    int attempts = 0;
    while (true) {
        ++attempts;
        long long starts_before = 0;
        long long refusals_before = 0;
        {
            std::lock_guard<std::mutex> lock(g_state.mutex);
            starts_before = g_state.timer_starts;
            refusals_before = g_state.refusals;
        }
        const long long code = processer->refresh_cache();
        bool taken = false;
        {
            std::unique_lock<std::mutex> lock(g_state.mutex);
            g_state.cv.wait_for(lock, std::chrono::seconds(1), [&] {
                return g_state.timer_starts > starts_before || g_state.refusals > refusals_before;
            });
            taken = g_state.timer_starts > starts_before;
        }
        if (code == 0 && taken) {
            std::printf("   refresh_cache answered 0 and the component took it%s: its refresh timer runs, and the\n"
                        "   first sync step comes 13 s from now.\n",
                        attempts > 1 ? (" at attempt " + std::to_string(attempts)).c_str() : "");
            return true;
        }
        if (Clock::now() + retry >= give_up) {
            break;
        }
        if (attempts == 1) {
            std::printf("   refresh_cache answered %lld, but the component did not take the refresh: it takes one only\n"
                        "   once it has read its stored sync cursors. Trying again every %lld ms.\n",
                        code, static_cast<long long>(retry.count()));
        }
        std::this_thread::sleep_for(retry);
    }
    std::printf("   the component did not take the refresh in %d attempts\n", attempts);
    return false;
}

// Follows the sync by the stores' rows until every type is complete or the
// time is up. True when complete.
bool watch_sync(const CloudRun& run, const std::string& data_dir, int timeout_s, Clock::time_point start,
                SyncProgress& progress) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(timeout_s);
    while (Clock::now() < end) {
        std::deque<int> started;
        {
            std::lock_guard<std::mutex> lock(g_state.mutex);
            started.swap(g_state.started_types);
        }
        for (int type : started) {
            progress.started(type, seconds_since(start));
        }
        StoreCounts counts;
        if (read_store_counts(data_dir, &counts) && progress.update(counts, seconds_since(start))) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("   not complete after %d s: %s missing (the service's request log is %s)\n", timeout_s,
                progress.missing().c_str(), run.request_log_path.c_str());
    return false;
}

int run_searches(IPicProcesser* processer, const std::vector<Query>& queries, bool full) {
    int failures = 0;
    for (const Query& query : queries) {
        std::printf("\n== %s\n   query: %s\n", query.title.empty() ? "search" : query.title.c_str(),
                    shown_query(query.json).c_str());
        long long cookie = 0;
        BrowserCode code = 0;
        // The stores open on the component's own thread right after init;
        // until the search store is there a search is refused with 6.
        auto give_up = Clock::now() + std::chrono::seconds(10);
        int retries = 0;
        while ((code = processer->execute_search(&cookie, query.json)) == 6 && Clock::now() < give_up) {
            ++retries;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (retries > 0) {
            std::printf("   (refused %d time%s with 6 while the stores were still opening, then accepted)\n", retries,
                        retries == 1 ? "" : "s");
        }
        if (code != 0) {
            std::printf("   refused with %d\n", code);
            ++failures;
            continue;
        }
        Answer answer;
        {
            std::unique_lock<std::mutex> lock(g_state.mutex);
            if (!g_state.cv.wait_for(lock, std::chrono::seconds(60),
                                     [&] { return g_state.answers.count(cookie) != 0; })) {
                std::printf("   cookie %lld: no answer within 60 s\n", cookie);
                ++failures;
                continue;
            }
            answer = g_state.answers[cookie];
        }
        std::string search_type;
        std::vector<std::string> rows = result_rows(answer.text, search_type);
        std::printf("   found %zu result%s (cookie %lld, code %d, search type %s, answered on thread %s)\n",
                    rows.size(), rows.size() == 1 ? "" : "s", cookie, answer.code, search_type.c_str(),
                    answer.thread.c_str());
        if (answer.code != 0) {
            ++failures;
        }
        size_t shown = full ? rows.size() : std::min<size_t>(rows.size(), 3);
        for (size_t r = 0; r < shown; ++r) {
            std::string pretty = pretty_json(rows[r]);
            std::string indented;
            for (char c : pretty) {
                indented += c;
                if (c == '\n') {
                    indented += "   ";
                }
            }
            std::printf("   %s\n", indented.c_str());
        }
        if (shown < rows.size()) {
            std::printf("   ... and %zu more (--full shows all)\n", rows.size() - shown);
        }
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    // Lines of stdout and of the component's log (stderr) keep their order.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string library_path = LUMIVEX_DEFAULT_LIBRARY;
    std::string data_dir;
    std::string service_dir;
    int timeout_s = 240;
    std::vector<Query> queries;
    bool full = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--library") {
            library_path = value();
        } else if (arg == "--data") {
            data_dir = value();
        } else if (arg == "--service") {
            service_dir = value();
        } else if (arg == "--timeout") {
            timeout_s = std::atoi(value().c_str());
        } else if (arg == "--query") {
            queries.push_back({"", value()});
        } else if (arg == "--queries") {
            if (!read_queries(value(), queries)) {
                return 2;
            }
        } else if (arg == "--full") {
            full = true;
        } else if (arg == "--verbose") {
            g_state.verbose = true;
        } else {
            usage();
            return 2;
        }
    }
    if (data_dir.empty() || timeout_s <= 0) {
        usage();
        return 2;
    }
    if (data_dir.back() != '/') {
        data_dir += '/';
    }

    CloudRun run;
    std::string load_path = library_path;
    if (!service_dir.empty()) {
        std::string error;
        if (!load_cloud_run(service_dir, &run, &error) ||
            !lay_out_application(library_path, data_dir + "app", run.resource_dir, &load_path, &error)) {
            std::fprintf(stderr, "lumivex_client: %s\n", error.c_str());
            return 2;
        }
        std::printf("== the stand-in cloud service at %s\n", run.root.c_str());
        std::printf("   serves %s pictures, %s tags, %s people and %s feature vectors (%s)\n",
                    grouped(run.pictures).c_str(), grouped(run.tags).c_str(), grouped(run.people).c_str(),
                    grouped(run.vectors).c_str(), run.vector_diff ? "vector sync on" : "vector sync off");
        std::printf("   settings document %s: every service root points at it\n", run.settings_path.c_str());
        std::printf("   its CA bundle reaches the library as %sapp/Resources/cacert.pem, beside the library's folder\n",
                    data_dir.c_str());
        // Read by the component at its first settings lookup.
        ::setenv("LUMIVEX_SETTINGS", run.settings_path.c_str(), 1);
        if (!read_queries(run.queries_path, queries)) {
            return 2;
        }
    }

    void* library = dlopen(load_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "lumivex_client: cannot load %s: %s\n", load_path.c_str(), dlerror());
        return 2;
    }
    auto set_log_callback = resolve<decltype(&set_internal_log_callback)>(library, "set_internal_log_callback");
    auto init_fn = resolve<decltype(&init)>(library, "init");
    auto uninit_fn = resolve<decltype(&uninit)>(library, "uninit");
    auto processer_fn = resolve<decltype(&get_lumi_vex_processer)>(library, "get_lumi_vex_processer");

    std::printf("\n== starting the component\n   loaded %s\n", load_path.c_str());
    set_log_callback(&on_log);
    const Clock::time_point start = Clock::now();
    BrowserCode started = init_fn(data_dir);
    std::printf("   init(\"%s\") answered %d\n", data_dir.c_str(), started);
    if (started != 0) {
        return 1;
    }
    IPicProcesser* processer = processer_fn();
    processer->set_search_result_callback(&g_state, &on_search_result);

    bool synced = true;
    SyncProgress progress(run);
    if (!service_dir.empty()) {
        std::printf("\n== logging in\n");
        std::printf("   set_common_param(client.json: device, version, User-Agent) answered %lld\n",
                    processer->set_common_param(run.client));
        std::printf("   set_internal_param(login_state.json: user %s with cookies and sign key) answered %lld\n",
                    run.user.c_str(), processer->set_internal_param(run.login_state));
        apply_uptime_rule(library);
        std::printf("\n== refreshing\n");
        synced = refresh_until_taken(processer);
        if (synced) {
            std::printf("\n== the sync, as rows arrive in %slumivex.db and picvector.db\n", data_dir.c_str());
            synced = watch_sync(run, data_dir, timeout_s, start, progress);
        }
    }

    int failures = run_searches(processer, queries, full);

    if (!service_dir.empty()) {
        // A processor that has reported holds itself for a second before it
        // goes: give the last ones their second.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    uninit_fn();
    std::printf("\n== done: uninit returned\n");
    if (!service_dir.empty()) {
        const StoreCounts& counts = progress.last();
        std::printf("   synced %s pictures (%s place rows), %s tags, %s people and %s vectors in %.1f s,\n"
                    "   %.1f s of it waiting for the component's refresh timer\n",
                    grouped(counts.pictures).c_str(), grouped(counts.places).c_str(), grouped(counts.tags).c_str(),
                    grouped(counts.people).c_str(), grouped(counts.vectors).c_str(), seconds_since(start),
                    progress.waited_s());
    }
    std::printf("   %zu search%s, %d failed\n", queries.size(), queries.size() == 1 ? "" : "es", failures);
    set_log_callback(nullptr);
    dlclose(library);
    return failures == 0 && synced ? 0 : 1;
}
