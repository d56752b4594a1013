// The client process of the crash test: the component in this process syncs
// from a running stand-in cloud service (as support/component_sync.h drives
// it) until the library is complete, unless the test kills it first.
//   lumivex_sync_child RUN_DIR DATA_DIR
// Exits 0 once the sync has finished, 1 when it did not within two minutes.

#include <cstdio>
#include <string>

#include "support/component_sync.h"
#include "synced_library.h"

int main(int argc, char** argv) {
    using namespace quendra::drovik::lumivex::test;
    if (argc != 3) {
        std::fprintf(stderr, "usage: lumivex_sync_child RUN_DIR DATA_DIR\n");
        return 2;
    }
    const ServiceRun run(argv[1]);
    if (!run.ok()) {
        std::fprintf(stderr, "lumivex_sync_child: no service.json in %s\n", argv[1]);
        return 2;
    }
    const std::string data = std::string(argv[2]) + "/";
    const int count = static_cast<int>(run.count("pictures"));
    const uint32_t seed = static_cast<uint32_t>(run.count("seed"));
    const size_t vectors = static_cast<size_t>(run.count("vectors"));
    ComponentSync sync(run, data);
    const bool finished = sync.refresh() &&
                          sync.drive([&] { return sync_finished(data, count, seed, vectors, true); },
                                     std::chrono::seconds(120));
    sync.stop();
    return finished ? 0 : 1;
}
