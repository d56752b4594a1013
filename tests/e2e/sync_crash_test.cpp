// The client process killed with SIGKILL at points drawn from a seed while it
// syncs, and started again each time on the same files: after every kill the
// files pass integrity_check, hold no picture twice and no cursor ahead of
// its rows; the sync that is finally let run ends with the whole library.
// LUMIVEX_CRASH_RUNS (20 by default) and LUMIVEX_CRASH_SEED change the runs.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/cloud_service_process.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"
#include "synced_library.h"

namespace quendra::drovik::lumivex::test {

namespace {

long long environment_number(const char* name, long long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoll(text) : fallback;
}

size_t requests_so_far(const ServiceRun& run) {
    const std::string log = file_contents(run.request_log_path());
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
}

}  // namespace

TEST(SyncCrash, KilledAtRandomPointsAndRestartedTheLibraryEndsWholeWithNoCursorAheadOfItsData) {
    const long long runs = environment_number("LUMIVEX_CRASH_RUNS", 20);
    const long long seed = environment_number("LUMIVEX_CRASH_SEED", 20261231);
    SCOPED_TRACE("LUMIVEX_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 random(static_cast<uint32_t>(seed));
    const int count = 900;
    const uint32_t library_seed = 5;
    TempDir dir;
    CloudServiceProcess service(dir.file("service"), {"--count", std::to_string(count), "--seed",
                                                      std::to_string(library_seed), "--page-size", "30",
                                                      "--frames", "2"});
    ASSERT_TRUE(service.ready());
    const ExpectedLibrary expected(count, library_seed);
    const std::string child_program = built_program("tests/lumivex_sync_child");

    long long kills = 0;
    int rounds = 0;
    // Each round syncs a fresh folder, killed again and again until a run is
    // let finish; rounds go on until there were enough kills.
    while (kills < runs) {
        const std::string data = dir.file("round-" + std::to_string(++rounds));
        bool finished = false;
        while (!finished) {
            // The point: after the k-th request of this run, and a little later.
            const size_t k = std::uniform_int_distribution<size_t>(1, 6)(random);
            const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random));
            const bool let_finish = kills >= runs;
            const size_t before = requests_so_far(service.run());
            ChildProcess child({child_program, service.run().dir(), data});
            ASSERT_TRUE(child.started());
            if (!let_finish) {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (requests_so_far(service.run()) < before + k && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                std::this_thread::sleep_for(delay);
                child.send_signal(SIGKILL);
            }
            const int status = child.wait(std::chrono::seconds(150));
            if (status == -1 && !let_finish) {
                ++kills;
            }
            SCOPED_TRACE("round " + std::to_string(rounds) + ", kill " + std::to_string(kills) + " after request " +
                         std::to_string(k) + " + " + std::to_string(delay.count()) + " us");
            const std::vector<std::string> violations = expected.invariant_violations(data + "/");
            ASSERT_TRUE(violations.empty()) << joined(violations);
            if (status == 0) {
                finished = true;
            } else {
                ASSERT_EQ(-1, status) << "the sync did not finish";
            }
        }
        const std::vector<std::string> differences = expected.differences(data + "/");
        EXPECT_TRUE(differences.empty()) << "round " << rounds << joined(differences);
    }
    EXPECT_GE(kills, runs);
}

}  // namespace quendra::drovik::lumivex::test
