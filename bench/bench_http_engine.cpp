// The HTTP engine against raw libcurl and the curl command line, on nginx
// (Debian's) serving loopback from a temporary folder with its own config:
//   small requests at 1, 8 and 64 in flight (requests per second),
//   a 200 MB download to a file (MB/s),
//   CPU seconds per wall second in a download nginx rate-limits,
//   CPU seconds per wall second and the cap's accuracy in a download the
//   engine's own receive-speed cap holds back, against curl --limit-rate.

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <curl/curl.h>

#include "base/http/http_engine.h"
#include "base/message_loop.h"

namespace {

namespace fs = boost::filesystem;
namespace http = quendra::drovik::base::http;

// The count for one iteration, whatever the number in flight.
const size_t kSmallRequests = 1000;
const size_t kBigBytes = 200u * 1000 * 1000;
// At 20 MiB/s (20,971,520 bytes) this takes about 1.9 seconds, which sets the length of each
// throttled download.
const size_t kLimitedBytes = 40u * 1000 * 1000;
const char kLimitRate[] = "20m";  // nginx: 20 MiB/s
// Also the divisor of rate_over_cap for both the engine and curl, so it has to stay equal to
// kCurlLimitRate.
const int64_t kRecvCap = 20 * 1024 * 1024;
const char kCurlLimitRate[] = "20M";  // the same 20 MiB/s

// User and system time together, with the microsecond parts brought to seconds.
double cpu_seconds(const rusage& r) {
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// RUSAGE_SELF sums all threads of this process, so work on the engine's own threads is counted.
// nginx and curl are separate processes and are not.
double process_cpu_seconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return cpu_seconds(r);
}

// Port 0 in the zeroed address lets the kernel choose; getsockname reads the choice back, and
// closing the socket releases the port for nginx to bind.
unsigned short free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

void write_file(const std::string& path, size_t size) {
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>('a' + (i * 7919) % 26);
    }
    // Whole 1 MiB blocks are written until the last, which is cut to fit: 200,000,000 bytes take
    // 190 full blocks and one of 770,560.
    for (size_t written = 0; written < size; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
    }
}

// nginx on an ephemeral loopback port, started for the program's run.
class Nginx {
public:
    Nginx() : _dir(fs::temp_directory_path() / fs::unique_path("lumivex-nginx-%%%%%%%%")) {
        fs::create_directories(_dir / "www" / "limited");
        fs::create_directories(_dir / "logs");
        write_file((_dir / "www" / "small").string(), 1024);
        write_file((_dir / "www" / "big").string(), kBigBytes);
        // This path falls under the /limited/ location that nginx throttles. The file named capped
        // has the same size but lies outside it, so there the client alone sets the pace.
        write_file((_dir / "www" / "limited" / "file").string(), kLimitedBytes);
        write_file((_dir / "www" / "capped").string(), kLimitedBytes);
        _port = free_port();
        const std::string d = _dir.string();
        std::ofstream conf((_dir / "nginx.conf").string());
        // With the daemon mode off nginx stays in the foreground, so the forked pid remains the
        // master process that the destructor signals and waits for. The logs and temporary paths
        // all point into the folder, which is removed as a whole. The high keepalive_requests
        // stops nginx from closing connections in the middle of a run of small requests.
        conf << "daemon off;\nmaster_process on;\nworker_processes 2;\nuser root;\n"
             << "pid " << d << "/nginx.pid;\nerror_log " << d << "/logs/error.log;\n"
             << "events { worker_connections 1024; }\n"
             << "http {\n  access_log off;\n  sendfile on;\n  keepalive_requests 100000;\n"
             << "  client_body_temp_path " << d << "/tmp_body;\n  proxy_temp_path " << d << "/tmp_proxy;\n"
             << "  fastcgi_temp_path " << d << "/tmp_fcgi;\n  uwsgi_temp_path " << d << "/tmp_uwsgi;\n"
             << "  scgi_temp_path " << d << "/tmp_scgi;\n"
             << "  server {\n    listen 127.0.0.1:" << _port << ";\n    root " << d << "/www;\n"
             << "    location /limited/ { limit_rate " << kLimitRate << "; }\n  }\n}\n";
        // Flushes the configuration to the file before the child reads it by path.
        conf.close();
        _pid = fork();
        if (_pid == 0) {
            execlp("nginx", "nginx", "-p", d.c_str(), "-c", (d + "/nginx.conf").c_str(), static_cast<char*>(nullptr));
            // Reached when exec fails. _exit ends the child without running the exit handlers and
            // static destructors it inherited from the parent.
            _exit(127);
        }
        // Up to 200 probes with 25 ms between them, so about five seconds of sleeping before
        // giving up, plus the time the probes take.
        for (int i = 0; i < 200 && !reachable(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (!reachable()) {
            throw std::runtime_error("nginx did not start (is Debian's nginx installed?)");
        }
    }

    ~Nginx() {
        // The guard matters because kill with -1 would signal every process the user may signal.
        if (_pid > 0) {
            // SIGQUIT asks nginx for a graceful shutdown. Waiting for it first means the master
            // process is gone before its folder is deleted.
            kill(_pid, SIGQUIT);
            int status = 0;
            waitpid(_pid, &status, 0);
        }
        boost::system::error_code ec;
        // The overload with an error code reports a failed removal without throwing out of the
        // destructor.
        fs::remove_all(_dir, ec);
    }

    // The path has to begin with a slash, since it follows the port directly.
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }
    // These files sit beside www, not in it, so they are not served, and they go when the folder
    // is removed.
    std::string scratch(const std::string& name) const { return (_dir / name).string(); }

private:
    // A request without a body, limited to 500 ms. Any HTTP answer counts as reachable, even an
    // error status, since curl reports those as CURLE_OK unless told otherwise.
    bool reachable() const {
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, url("/small").c_str());
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 500L);
        CURLcode code = curl_easy_perform(c);
        curl_easy_cleanup(c);
        return code == CURLE_OK;
    }

    fs::path _dir;
    unsigned short _port = 0;
    pid_t _pid = -1;
};

Nginx& nginx() {
    // Started on first use and shared by all benchmarks; its destructor stops nginx when the
    // program exits.
    static Nginx server;
    return server;
}

boost::shared_ptr<http::HttpEngine> engine() {
    // Runs once: the message loop is set up before the engine. A failed start is remembered, so
    // later calls throw without trying again.
    static bool started = [] {
        quendra::drovik::base::messageloop::initialize();
        return http::g_object_http_engine.initialize() == 0;
    }();
    if (!started) {
        throw std::runtime_error("engine did not start");
    }
    return http::g_object_http_engine.get();
}

// Keeps `in_flight` requests going until `total` have completed.
class EngineRun {
public:
    // Starts the first batch; from then on each completion starts the next request. With 1000
    // requests and 64 in flight, 64 start here and the completions start the other 936. The
    // callbacks hold a pointer to this object, so wait() has to return before it is destroyed.
    EngineRun(size_t total, size_t in_flight, std::string url) : _total(total), _url(std::move(url)) {
        for (size_t i = 0; i < in_flight && i < total; ++i) {
            issue();
        }
    }
    void wait() {
        std::unique_lock<std::mutex> lock(_mutex);
        _cv.wait(lock, [&] { return _done == _total; });
    }
    size_t failures() const { return _failures; }

private:
    void issue() {
        ++_issued;
        http::HttpTaskCallback cb;
        cb.complete = [this](int, http::HttpTaskResult result, int http_code, int curl_code, int, const std::string&) {
            if (result != http::HTTP_TASK_SUCCESS) {
                // The first failure is printed and the rest are just counted. A failed request
                // still counts as done, so wait() ends either way.
                if (_failures++ == 0) {
                    std::fprintf(stderr, "request failed: http %d curl %d\n", http_code, curl_code);
                }
            }
            // The next request goes out before this one is counted. Once the last one is counted,
            // the waiter may destroy the object, so nothing may touch its members after that.
            if (_issued < _total) {
                issue();
            }
            // The waiting thread is woken once, by the last completion: a wake-up
            // per request would cost the run a context switch each.
            std::lock_guard<std::mutex> lock(_mutex);
            if (++_done == _total) {
                // Notified with the lock held, so the waiter cannot leave wait() and destroy the
                // condition variable while this call is still using it.
                _cv.notify_all();
            }
            return 0;
        };
        int id = 0;
        engine()->download_to_memory(_url, "", {}, cb, &id);
    }

    size_t _total;
    std::string _url;
    // Atomic because the constructor's thread and the callbacks both change them, while _done is
    // guarded by _mutex.
    std::atomic<size_t> _issued{0};
    std::atomic<size_t> _failures{0};
    std::mutex _mutex;
    std::condition_variable _cv;
    size_t _done = 0;
};

// Returning the full byte count tells libcurl the data was taken; a smaller number would abort the
// transfer.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_EngineSmallRequests(benchmark::State& state) {
    const std::string url = nginx().url("/small");
    for (auto _ : state) {
        // The constructor already issues requests, so it belongs inside the timed loop.
        EngineRun run(kSmallRequests, static_cast<size_t>(state.range(0)), url);
        run.wait();
        if (run.failures() != 0) {
            state.SkipWithError("a request failed");
        }
    }
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(kSmallRequests * state.iterations()), benchmark::Counter::kIsRate);
}

// The same requests through one libcurl multi handle with reused easy handles.
void BM_RawMultiSmallRequests(benchmark::State& state) {
    const std::string url = nginx().url("/small");
    const size_t in_flight = static_cast<size_t>(state.range(0));
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles;
    for (size_t i = 0; i < in_flight; ++i) {
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &discard);
        handles.push_back(c);
    }
    for (auto _ : state) {
        size_t issued = 0;
        size_t done = 0;
        // Every handle was removed from the multi handle at the end of the previous iteration, so
        // each can be added again here.
        for (CURL* c : handles) {
            curl_multi_add_handle(multi, c);
            ++issued;
        }
        while (done < kSmallRequests) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) {
                    continue;
                }
                ++done;
                // Copied out first, because the message is no longer valid once its handle has
                // been removed.
                CURL* c = msg->easy_handle;
                curl_multi_remove_handle(multi, c);
                if (issued < kSmallRequests) {
                    // A finished handle has to be removed and added again to run another transfer;
                    // this keeps the number in flight constant until all have been issued.
                    curl_multi_add_handle(multi, c);
                    ++issued;
                }
            }
            if (done < kSmallRequests) {
                // Sleeps until a socket is ready or 100 ms pass, instead of spinning on
                // curl_multi_perform.
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
            }
        }
    }
    for (CURL* c : handles) {
        curl_easy_cleanup(c);
    }
    curl_multi_cleanup(multi);
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(kSmallRequests * state.iterations()), benchmark::Counter::kIsRate);
}

// Runs the curl command line; the child's CPU seconds through cpu.
int run_curl(const std::vector<std::string>& args, double* cpu = nullptr) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("curl"));
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        // execvp finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execvp("curl", argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would add up all children
    // waited for so far.
    wait4(pid, &status, 0, &usage);
    if (cpu != nullptr) {
        *cpu = cpu_seconds(usage);
    }
    // 127 means curl could not be started and -1 that it did not exit normally; callers treat
    // anything but 0 as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_CurlParallelSmallRequests(benchmark::State& state) {
    const std::string config = nginx().scratch("parallel.cfg");
    {
        std::ofstream out(config);
        // One url and output pair per request, written before timing starts. A single curl process
        // then handles all 1000, so its start-up is spread over them.
        for (size_t i = 0; i < kSmallRequests; ++i) {
            out << "url = \"" << nginx().url("/small") << "\"\noutput = \"/dev/null\"\n";
        }
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (run_curl({"--parallel", "--parallel-max", std::to_string(state.range(0)), "-s", "--no-progress-meter", "-K", config}) != 0) {
            state.SkipWithError("curl failed");
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(kSmallRequests * state.iterations()), benchmark::Counter::kIsRate);
}

// Turns the engine's asynchronous download into a blocking call. The callback refers to this
// function's locals, which stay alive because the function waits for completion.
void engine_download(const std::string& url, const std::string& path) {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    int result = -1;
    http::HttpTaskCallback cb;
    cb.complete = [&](int, http::HttpTaskResult r, int, int, int, const std::string&) {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        result = r;
        cv.notify_all();
        return 0;
    };
    int id = 0;
    engine()->download_to_file(url, 0, "", {}, path, false, cb, &id);
    std::unique_lock<std::mutex> lock(mutex);
    // The condition is tested before sleeping, so a download that completed before this line is
    // not missed.
    cv.wait(lock, [&] { return done; });
    if (result != 0) {
        throw std::runtime_error("download failed");
    }
}

void BM_EngineDownloadToFile(benchmark::State& state) {
    const std::string path = nginx().scratch("engine.out");
    for (auto _ : state) {
        engine_download(nginx().url("/big"), path);
    }
    // Decimal megabytes: three iterations count as 600 MB, which kIsRate divides by the elapsed
    // time.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(kBigBytes * state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_CurlDownloadToFile(benchmark::State& state) {
    const std::string path = nginx().scratch("curl.out");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (run_curl({"-s", "-o", path, nginx().url("/big")}) != 0) {
            state.SkipWithError("curl failed");
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(kBigBytes * state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

// CPU the whole process spends while the engine waits on a slow download.
void BM_EngineRateLimitedCpu(benchmark::State& state) {
    const std::string path = nginx().scratch("engine-limited.out");
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        engine_download(nginx().url("/limited/file"), path);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += process_cpu_seconds() - cpu_start;
    }
    // 1.0 would be one core kept busy throughout; 0.019 CPU seconds over 1.9 seconds of waiting
    // gives 0.01.
    state.counters["cpu_per_wall"] = cpu / wall;
}

void BM_CurlRateLimitedCpu(benchmark::State& state) {
    const std::string path = nginx().scratch("curl-limited.out");
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        // Curl's CPU time comes from its own process through wait4, since process_cpu_seconds()
        // does not see it.
        double child_cpu = 0;
        const auto start = std::chrono::steady_clock::now();
        if (run_curl({"-s", "-o", path, nginx().url("/limited/file")}, &child_cpu) != 0) {
            state.SkipWithError("curl failed");
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        wall += elapsed;
        cpu += child_cpu;
    }
    state.counters["cpu_per_wall"] = cpu / wall;
}

// The same size of download, held back by the engine's receive-speed cap
// (libcurl's own pacing underneath) instead of by the server.
void BM_EngineRecvCapCpu(benchmark::State& state) {
    const std::string path = nginx().scratch("engine-capped.out");
    engine()->set_total_recv_speed(kRecvCap);
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        engine_download(nginx().url("/capped"), path);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += process_cpu_seconds() - cpu_start;
    }
    // The engine is shared by the whole program, so the cap would otherwise carry over to
    // benchmarks that run later.
    engine()->set_total_recv_speed(0);
    state.counters["cpu_per_wall"] = cpu / wall;
    // 1.0 is exactly the cap and more is an overshoot. Three downloads in 6 seconds are 20,000,000
    // bytes per second, or about 0.95.
    state.counters["rate_over_cap"] = static_cast<double>(kLimitedBytes) * state.iterations() / wall / kRecvCap;
}

void BM_CurlLimitRateCpu(benchmark::State& state) {
    const std::string path = nginx().scratch("curl-capped.out");
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        double child_cpu = 0;
        const auto start = std::chrono::steady_clock::now();
        if (run_curl({"-s", "--limit-rate", kCurlLimitRate, "-o", path, nginx().url("/capped")}, &child_cpu) != 0) {
            state.SkipWithError("curl failed");
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        wall += elapsed;
        cpu += child_cpu;
    }
    state.counters["cpu_per_wall"] = cpu / wall;
    state.counters["rate_over_cap"] = static_cast<double>(kLimitedBytes) * state.iterations() / wall / kRecvCap;
}

// Real time is used because the transfers run outside the benchmark's own thread, whose CPU time
// would say little. The curl variants report the time measured around the child process instead.
BENCHMARK(BM_EngineSmallRequests)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawMultiSmallRequests)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlParallelSmallRequests)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_EngineDownloadToFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlDownloadToFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
// Iterations are fixed here because each download is slow by design, and the library would
// otherwise choose the count itself.
BENCHMARK(BM_EngineRateLimitedCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlRateLimitedCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_EngineRecvCapCpu)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlLimitRateCpu)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
BENCHMARK_MAIN();
