// A full sync from the stand-in cloud service on loopback into the component,
// through its exported interface, each iteration in a child process of its
// own, against the store pools' own batch writes of the same records in the
// same run. The refresh timer's
// waits are left out: each data type is timed from its first request to the
// moment its last cursor row is stored, and the clock is moved on whenever
// the component waits on its timer. Where the time goes is measured apart on
// the same pages: the stand-in service's own making of the pages, the
// transfer (raw libcurl over TLS from a loopback server sending the same
// bodies), the parsing (the picture diff processor's own parse of each page)
// and the writing (the pools).
//   LUMIVEX_BENCH_SYNC_SCALES=10000,100000 (the default) picks the sizes.

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <boost/property_tree/ptree.hpp>
#include <curl/curl.h>

#include "base/platform_api_mac.h"
#include "base/seams_for_testing.h"
#include "base/util.h"
#include "cloud_service.h"
#include "cursor_codec.h"
#include "lumivex/lumi_vex.h"
#include "sample_library.h"
#include "support/loopback/loopback_http_server.h"
#include "support/loopback/response_bodies.h"
#include "support/loopback/test_pki.h"
#include "support/scratch_dir.h"
#include "updater/filelist/filelist_database_pool.h"
#include "updater/lumi_vex_diff_processor.h"
#include "updater/poi/pic_poi_database_pool.h"
#include "updater/vector_diff/vectordiff_database_pool.h"

namespace {

namespace lumivex = quendra::drovik::lumivex;
namespace seams = quendra::drovik::base::seams;
using boost::property_tree::ptree;
using Clock = std::chrono::system_clock;

const uint32_t kSeed = 20240101;
const size_t kPageSize = 1000;
const long long kLatestFirstDueMs = 540001;

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

double seconds_between(long long from_ms, long long to_ms) { return static_cast<double>(to_ms - from_ms) / 1000.0; }

using lumivex_bench::ScratchDir;

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

long long file_size(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// The stored cursor of a cursor table, "" when there is none yet.
std::string stored_cursor(const std::string& path, const char* name) {
    sqlite3* db = nullptr;
    std::string cursor;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT cursor FROM sync_cursor WHERE name = ?", -1, &statement, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
            if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
                cursor = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return cursor;
}

std::atomic<long long> g_timer_starts(0);
std::mutex g_log_mutex;
std::vector<std::string> g_last_lines;  // guarded by g_log_mutex

void on_log(lumivex::LogClass, const char* text) {
    if (std::strstr(text, "start_refresh_cache_file_timer") != nullptr) {
        ++g_timer_starts;
    }
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_last_lines.emplace_back(text);
    if (g_last_lines.size() > 8) {
        g_last_lines.erase(g_last_lines.begin());
    }
}

// The component's last log lines, for the message of a sync that did not finish.
std::string last_log_lines() {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    std::string text;
    for (const std::string& line : g_last_lines) {
        text += "\n  " + line.substr(0, 300);
    }
    return text;
}

// Starts the refresh timer: the component refuses a refresh until it has read
// its stored cursors.
bool refresh(IPicProcesser* processer) {
    const long long before = g_timer_starts.load();
    for (int attempt = 0; attempt < 100 && g_timer_starts.load() == before; ++attempt) {
        processer->refresh_cache();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return g_timer_starts.load() != before;
}

struct TypeTimes {
    long long first_request_ms = 0;
    long long done_ms = 0;
    double seconds() const { return seconds_between(first_request_ms, done_ms); }
};

struct SyncFigures {
    bool finished = false;
    TypeTimes pictures;
    TypeTimes vectors;
    TypeTimes lists;  // tags and people
    long long requests = 0;
    long long bytes = 0;
    bool gzip = false;
    std::string log_tail;  // when it did not finish
};

// The sync: login, refresh until taken, then the clock moved on whenever
// the service has seen no request for 250 ms, until every cursor is stored.
SyncFigures run_sync(lumivex_cloud::CloudService& service, const std::string& data, int count, size_t vectors) {
    SyncFigures figures;
    seams::ScopedClockOffset clock;
    seams::ScopedSettingsDocument settings(file_text(service.file("settings.json")));
    seams::ScopedResourceDir resources(service.file("resources/"));
    // The client makes its data directory; the component only opens files in it.
    boost::filesystem::create_directories(data);
    set_internal_log_callback(&on_log);
    // Moved before any timer starts, so that every wait notices later moves.
    const long long uptime = quendra::drovik::base::platform::get_tick_count();
    clock.advance(std::chrono::milliseconds(std::max(1LL, kLatestFirstDueMs + 1000 - uptime)));
    if (init(data) != 0) {
        return figures;
    }
    IPicProcesser* processer = get_lumi_vex_processer();
    processer->set_common_param(file_text(service.file("client.json")));
    processer->set_internal_param(file_text(service.file("login_state.json")));
    refresh(processer);
    const lumivex_cloud::CursorCodec codec(count, kSeed);
    const std::string last_pictures = codec.encode(lumivex_cloud::Listing::pictures, static_cast<uint64_t>(count));
    const std::string last_vectors = codec.encode(lumivex_cloud::Listing::vectors, vectors);
    const std::string log_path = service.file("requests.jsonl");
    long long seen = file_size(log_path);
    auto quiet_since = std::chrono::steady_clock::now();
    int fruitless_moves = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(20);
    while (std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const long long now = now_ms();
        if (figures.pictures.done_ms == 0 && stored_cursor(data + "lumivex.db", "lumi_vex_sync_info") == last_pictures) {
            figures.pictures.done_ms = now;
        }
        if (figures.lists.done_ms == 0 && !stored_cursor(data + "lumivex.db", "cloud_face_remark_info").empty()) {
            figures.lists.done_ms = now;
        }
        if (figures.vectors.done_ms == 0 &&
            stored_cursor(data + "picvector.db", "cloud_vector_sync_info") == last_vectors) {
            figures.vectors.done_ms = now;
        }
        if (figures.pictures.done_ms != 0 && figures.lists.done_ms != 0 && figures.vectors.done_ms != 0) {
            figures.finished = true;
            break;
        }
        const long long size = file_size(log_path);
        if (size != seen) {
            seen = size;
            quiet_since = std::chrono::steady_clock::now();
            fruitless_moves = 0;
        } else if (std::chrono::steady_clock::now() - quiet_since > std::chrono::milliseconds(250)) {
            // Three moves without a request: the component gave up until its
            // 600 s timer; ask again, as a client would.
            if (++fruitless_moves % 4 == 0) {
                refresh(processer);
            }
            clock.advance(std::chrono::seconds(13));
            quiet_since = std::chrono::steady_clock::now();
        }
    }
    if (!figures.finished) {
        figures.log_tail = last_log_lines();
    }
    // A processor that has reported holds itself for a second before it goes:
    // give the last ones their second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    uninit();
    set_internal_log_callback(nullptr);

    std::istringstream log(file_text(log_path));
    std::string line;
    while (std::getline(log, line)) {
        ptree entry;
        std::string error;
        if (!quendra::drovik::base::util::parse_json_text(line, entry, &error)) {
            continue;
        }
        const std::string endpoint = entry.get<std::string>("endpoint", "");
        const long long at = entry.get<long long>("at_ms", 0);
        TypeTimes* type = endpoint == "picture_diff" || endpoint == "batch_picture_diff" ? &figures.pictures
                          : endpoint == "vector_diff"                                    ? &figures.vectors
                          : endpoint == "tag_list"                                       ? &figures.lists
                                                                                         : nullptr;
        if (type == nullptr) {
            continue;
        }
        if (type->first_request_ms == 0) {
            type->first_request_ms = at;
        }
        ++figures.requests;
        figures.bytes += entry.get<long long>("answer.bytes", 0);
        figures.gzip = figures.gzip || entry.get<bool>("answer.gzip", false);
    }
    return figures;
}

// The pages of the plain picture diff as the service sends them.
std::vector<std::string> picture_pages(const lumivex_cloud::ServedLibrary& served, const lumivex_cloud::CursorCodec& codec) {
    std::vector<std::string> pages;
    const size_t total = served.picture_count();
    for (size_t first = 0; first < total; first += kPageSize) {
        const size_t end = std::min(total, first + kPageSize);
        pages.push_back("{\"errno\":0,\"request_id\":" + std::to_string(pages.size() + 1) +
                        ",\"has_more\":" + (end < total ? "true" : "false") + ",\"reset\":false,\"cursor\":\"" +
                        codec.encode(lumivex_cloud::Listing::pictures, end) +
                        "\",\"list\":" + served.pictures(first, kPageSize) + "}");
    }
    return pages;
}

size_t curl_sink(char*, size_t size, size_t count, void*) { return size * count; }

// Every page fetched once with raw libcurl over TLS on one connection, the
// way the component fetches them (gzip when its requests asked for it).
double transfer_seconds(const std::vector<std::string>& pages, bool gzip) {
    ScratchDir dir;
    boost::filesystem::create_directories(dir.file("pki"));
    lumivex::test::TestPki pki(dir.file("pki"));
    lumivex::test::LoopbackHttpServer server;
    server.fallback([&](const lumivex::test::RecordedRequest& request) {
        const size_t index = static_cast<size_t>(std::atoll(request.path.c_str() + 1));
        const std::string& page = pages[index % pages.size()];
        if (!gzip) {
            return lumivex::test::reply(200, page, {{"Content-Type", "application/json"}});
        }
        return lumivex::test::reply(200, lumivex::test::gzip_member(page),
                                    {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}});
    });
    server.start(pki.server(lumivex::test::ServerName::loopback_ip));
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_CAINFO, pki.ca_file().c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &curl_sink);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "cursor=null");
    if (gzip) {
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    }
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < pages.size(); ++i) {
        curl_easy_setopt(curl, CURLOPT_URL, server.https_url("/" + std::to_string(i)).c_str());
        curl_easy_perform(curl);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    curl_easy_cleanup(curl);
    server.stop();
    return seconds;
}

// The picture diff processor's own parse of every page into its result tree.
double parse_seconds(const std::vector<std::string>& pages) {
    quendra::drovik::filelist::LumiVexDiffProcessor processor(1, quendra::drovik::base::BaseProcessor::ProcessorCallback());
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& page : pages) {
        ptree result;
        int error = 0;
        processor.process_data_parse(1, page, result, &error);
        benchmark::DoNotOptimize(result);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The records go to the pool in batches of a page, each made just before
// its write and outside the clock: all of them at once as property trees
// would take gigabytes at 100k pictures with their vectors.
template <typename Pool, typename Add, typename Make>
double pool_write_seconds(const std::string& path, size_t total, Make make, Add add) {
    Pool pool((quendra::drovik::base::database::DatabaseKeyProvider()));
    if (pool.initialize(path.c_str()) != 0) {
        return -1;
    }
    double seconds = 0;
    for (size_t first = 0; first < total; first += kPageSize) {
        const std::vector<ptree> batch = make(first, std::min(total, first + kPageSize));
        const auto start = std::chrono::steady_clock::now();
        if ((pool.*add)(batch) != 0) {
            return -1;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    pool.close();
    return seconds;
}

// What one iteration measured, handed back from the child that ran it.
struct Figures {
    bool finished = false;
    double sync_pictures = 0;
    double sync_vectors = 0;
    double sync_lists = 0;
    double write_files = 0;
    double write_places = 0;
    double write_vectors = 0;
    double serve = 0;
    double transfer = 0;
    double parse = 0;
    long long requests = 0;
    long long bytes = 0;
    char error[2048] = {0};
};

Figures measure(int count) {
    Figures figures;
    ScratchDir dir;
    lumivex_cloud::ServiceOptions options;
    options.dir = dir.dir("service");
    options.count = count;
    options.seed = kSeed;
    options.page_size = kPageSize;
    lumivex_cloud::CloudService service(options);
    service.start();
    const size_t vectors = service.library().vector_count();
    const SyncFigures sync = run_sync(service, dir.dir("data"), count, vectors);
    service.stop();
    if (!sync.finished) {
        std::snprintf(figures.error, sizeof(figures.error), "the sync did not finish; the component's last lines:%s",
                      sync.log_tail.c_str());
        return figures;
    }

    const lumivex_sample::SampleLibrary& library = service.library().library();
    const std::vector<lumivex_sample::SamplePicture>& all = library.pictures();
    std::vector<size_t> with_vector;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].has_vector) {
            with_vector.push_back(i);
        }
    }
    const auto picture_records = [&](size_t first, size_t end) {
        std::vector<ptree> batch;
        for (size_t i = first; i < end; ++i) {
            batch.push_back(library.picture_record(all[i]));
        }
        return batch;
    };
    const auto vector_records = [&](size_t first, size_t end) {
        std::vector<ptree> batch;
        for (size_t i = first; i < end; ++i) {
            batch.push_back(library.vector_record(all[with_vector[i]]));
        }
        return batch;
    };
    const std::string peer = dir.dir("peer");
    boost::filesystem::create_directories(peer);
    figures.write_files = pool_write_seconds<lumivex::FilelistDatabasePool>(
        peer + "lumivex.db", all.size(), picture_records, &lumivex::FilelistDatabasePool::batch_add_filelist_items);
    figures.write_places = pool_write_seconds<lumivex::PicPoiDatabasePool>(
        peer + "lumivex.db", all.size(), picture_records, &lumivex::PicPoiDatabasePool::batch_add_pic_poi_items);
    figures.write_vectors = pool_write_seconds<lumivex::VectorDiffDatabasePool>(
        peer + "picvector.db", with_vector.size(), vector_records,
        &lumivex::VectorDiffDatabasePool::batch_add_vectordiff_items);
    const auto serve_start = std::chrono::steady_clock::now();
    const std::vector<std::string> pages = picture_pages(service.library(), lumivex_cloud::CursorCodec(count, kSeed));
    figures.serve = std::chrono::duration<double>(std::chrono::steady_clock::now() - serve_start).count();
    figures.transfer = transfer_seconds(pages, sync.gzip);
    figures.parse = parse_seconds(pages);
    figures.sync_pictures = sync.pictures.seconds();
    figures.sync_vectors = sync.vectors.seconds();
    figures.sync_lists = sync.lists.seconds();
    figures.requests = sync.requests;
    figures.bytes = sync.bytes;
    figures.finished = true;
    return figures;
}

// Each iteration in a child process of its own: the component keeps the
// service roots it read first, so a second service in one process would
// never be asked. The parent starts no thread, so the fork is safe.
bool measure_in_child(int count, Figures& figures) {
    int fds[2];
    if (::pipe(fds) != 0) {
        std::snprintf(figures.error, sizeof(figures.error), "pipe: %s", std::strerror(errno));
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::snprintf(figures.error, sizeof(figures.error), "fork: %s", std::strerror(errno));
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
        const Figures measured = measure(count);
        const char* bytes = reinterpret_cast<const char*>(&measured);
        for (size_t done = 0; done < sizeof(measured);) {
            const ssize_t n = ::write(fds[1], bytes + done, sizeof(measured) - done);
            if (n <= 0) {
                ::_exit(1);
            }
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    char* bytes = reinterpret_cast<char*>(&figures);
    size_t done = 0;
    while (done < sizeof(figures)) {
        const ssize_t n = ::read(fds[0], bytes + done, sizeof(figures) - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (done != sizeof(figures)) {
        figures = Figures();
        std::snprintf(figures.error, sizeof(figures.error), "the measuring child ended without its figures (status %d)",
                      status);
        return false;
    }
    return figures.finished;
}

void BM_FullSync(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Figures f;
        if (!measure_in_child(count, f)) {
            state.SkipWithError(f.error);
            break;
        }
        const double write_pictures = f.write_files + f.write_places;
        state.SetIterationTime(f.sync_pictures);
        state.counters["sync_pictures_s"] = f.sync_pictures;
        state.counters["sync_pictures_per_s"] = count / f.sync_pictures;
        state.counters["pools_pictures_per_s"] = count / write_pictures;
        state.counters["sync_vs_pools"] = write_pictures / f.sync_pictures;
        state.counters["serve_s"] = f.serve;
        state.counters["transfer_s"] = f.transfer;
        state.counters["parse_s"] = f.parse;
        state.counters["write_s"] = write_pictures;
        state.counters["sync_vectors_s"] = f.sync_vectors;
        state.counters["vectors_vs_pools"] = f.write_vectors / f.sync_vectors;
        state.counters["sync_lists_s"] = f.sync_lists;
        state.counters["requests"] = static_cast<double>(f.requests);
        state.counters["MB_received"] = static_cast<double>(f.bytes) / 1e6;
    }
}

void scales(benchmark::internal::Benchmark* bench) {
    const char* text = std::getenv("LUMIVEX_BENCH_SYNC_SCALES");
    std::stringstream in(text != nullptr && *text != '\0' ? text : "10000,100000");
    std::string item;
    while (std::getline(in, item, ',')) {
        bench->Arg(std::atoll(item.c_str()));
    }
}

BENCHMARK(BM_FullSync)->Apply(scales)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
