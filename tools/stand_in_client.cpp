// The client application, as far as this repository needs one: it loads
// liblumivex.so at run time and drives it through its exported entry points.

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "lumivex/lumi_vex.h"

namespace {

struct ReceivedLine {
    int level;
    std::string text;
    std::string thread;
};

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<ReceivedLine> g_lines;

std::string thread_name() {
    std::ostringstream out;
    out << std::this_thread::get_id();
    return out.str();
}

void on_log(quendra::drovik::lumivex::LogClass level, const char* text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.push_back({static_cast<int>(level), text, thread_name()});
    g_cv.notify_all();
}

template <typename Fn>
Fn resolve(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "lumivex_client: %s not exported: %s\n", name, dlerror());
        std::exit(2);
    }
    return reinterpret_cast<Fn>(symbol);
}

}  // namespace

int main(int argc, char** argv) {
    const char* library_path = argc > 1 ? argv[1] : LUMIVEX_DEFAULT_LIBRARY;
    void* library = dlopen(library_path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "lumivex_client: cannot load %s: %s\n", library_path, dlerror());
        return 2;
    }
    std::printf("loaded %s\n", library_path);

    auto set_log_callback = resolve<decltype(&set_internal_log_callback)>(library, "set_internal_log_callback");
    auto log = resolve<decltype(&internal_log)>(library, "internal_log");
    auto uninit_fn = resolve<decltype(&uninit_internal)>(library, "uninit_internal");
    // The base library's own start of the four queues (exported, C++ linkage).
    auto start_queues = resolve<bool (*)()>(library, "_ZN7quendra6drovik4base11messageloop10initializeEv");

    if (!start_queues()) {
        std::fprintf(stderr, "lumivex_client: the task queues did not start\n");
        return 1;
    }
    set_log_callback(&on_log);
    std::printf("client thread %s logs one line\n", thread_name().c_str());
    log(32, "hello from the stand-in client, pid %d", static_cast<int>(getpid()));

    {
        std::unique_lock<std::mutex> lock(g_mutex);
        g_cv.wait_for(lock, std::chrono::seconds(5), [] { return !g_lines.empty(); });
    }
    int status = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_lines.empty()) {
            std::printf("no log line arrived (the queues are not running)\n");
        }
        for (const auto& line : g_lines) {
            std::printf("received level %d on thread %s: %s\n", line.level, line.thread.c_str(), line.text.c_str());
        }
    }
    uninit_fn();
    set_log_callback(nullptr);
    dlclose(library);
    return status;
}
