// The stand-in cloud service: serves a generated picture library over the
// signed API on loopback until it is signalled.
//   lumivex_cloud_service --dir RUN_DIR --count N --seed S [--page-size N] [--frames N]
//                         [--batch-diff] [--no-vector-diff] [--plain-http]
// It writes the files the client needs into RUN_DIR (see cloud_service.h),
// service.json last, prints its roots, and stops on SIGINT or SIGTERM.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "cloud_service.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: lumivex_cloud_service --dir RUN_DIR --count N --seed S [--page-size N] [--frames N]\n"
                 "                             [--batch-diff] [--no-vector-diff] [--plain-http]\n");
}

bool number(const char* text, long long low, long long high, long long* out) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    lumivex_cloud::ServiceOptions options;
    long long count = -1;
    long long seed = -1;
    long long page_size = static_cast<long long>(options.page_size);
    long long frames = static_cast<long long>(options.frames);
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool has_value = i + 1 < argc;
        if (option == "--batch-diff") {
            options.batch_diff_mode = true;
        } else if (option == "--no-vector-diff") {
            options.enable_vector_diff = false;
        } else if (option == "--plain-http") {
            options.plain_http = true;
        } else if (option == "--dir" && has_value) {
            options.dir = argv[++i];
        } else if (option == "--count" && has_value && number(argv[i + 1], 1, 1000000, &count)) {
            ++i;
        } else if (option == "--seed" && has_value && number(argv[i + 1], 0, 0xFFFFFFFFLL, &seed)) {
            ++i;
        } else if (option == "--page-size" && has_value && number(argv[i + 1], 1, 100000, &page_size)) {
            ++i;
        } else if (option == "--frames" && has_value && number(argv[i + 1], 1, 1000, &frames)) {
            ++i;
        } else {
            usage();
            return 2;
        }
    }
    if (options.dir.empty() || count < 0 || seed < 0) {
        usage();
        return 2;
    }
    options.count = static_cast<int>(count);
    options.seed = static_cast<uint32_t>(seed);
    options.page_size = static_cast<size_t>(page_size);
    options.frames = static_cast<size_t>(frames);

    // Blocked before any thread starts, so that only sigwait takes them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        lumivex_cloud::CloudService service(options);
        service.start();
        std::printf("lumivex_cloud_service: %d pictures (seed %u) at %s, plain HTTP at %s\n", options.count,
                    options.seed, service.root().c_str(), service.http_root().c_str());
        std::printf("lumivex_cloud_service: files in %s (service.json, login_state.json, client.json, settings.json, "
                    "resources/, requests.jsonl)\n",
                    service.dir().c_str());
        std::fflush(stdout);
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        service.stop();
        std::printf("lumivex_cloud_service: stopped by signal %d\n", signal_number);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumivex_cloud_service: %s\n", e.what());
        return 1;
    }
    return 0;
}
