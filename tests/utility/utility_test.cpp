#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

#include "support/log_capture.h"
#include "support/queues.h"
#include "support/temp_dir.h"
#include "utility/utility.h"

namespace quendra::drovik::lumivex::test {

namespace fs = boost::filesystem;

TEST(CreateDir, MakesMissingParentsFirst) {
    TempDir tmp;
    fs::create_directory(tmp.file("a"));
    EXPECT_EQ(0, utility::create_dir(tmp.file("a/b/c")));
    EXPECT_TRUE(fs::is_directory(tmp.file("a/b")));
    EXPECT_TRUE(fs::is_directory(tmp.file("a/b/c")));
    EXPECT_EQ(0, utility::create_dir(tmp.file("a/b/c")));

    // A trailing separator names the same folder.
    EXPECT_EQ(0, utility::create_dir(tmp.file("x/y/")));
    EXPECT_TRUE(fs::is_directory(tmp.file("x/y")));
    EXPECT_EQ(0, utility::create_dir(tmp.file("x/y//")));
}

TEST(CreateDir, ExistingPathOfAnyKindEmptyPathAndFailures) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    TempDir tmp;
    std::ofstream(tmp.file("file")) << "x";
    EXPECT_EQ(0, utility::create_dir(tmp.file("file")));
    EXPECT_TRUE(fs::is_regular_file(tmp.file("file")));
    EXPECT_EQ(7, utility::create_dir(""));

    // Below a regular file nothing can be made.
    EXPECT_EQ(1, utility::create_dir(tmp.file("file/sub/deeper")));
    EXPECT_TRUE(capture.wait_for("utility::create_dir exception["));
    EXPECT_EQ(1, utility::create_dir("/proc/lumivex-no/such"));
    EXPECT_FALSE(fs::exists("/proc/lumivex-no"));
}

TEST(CreateDir, RelativePathsFromTheWorkingDirectory) {
    TempDir tmp;
    fs::path cwd = fs::current_path();
    fs::current_path(tmp.path());
    EXPECT_EQ(0, utility::create_dir("rel/one"));
    fs::current_path(cwd);
    EXPECT_TRUE(fs::is_directory(tmp.file("rel/one")));
}

TEST(CreateDir, ThreadsCreatingTheSameFoldersAllSucceed) {
    // Another thread (or process) may make a folder between the look and the
    // mkdir; the folder is there all the same.
    TempDir tmp;
    for (int round = 0; round < 20; ++round) {
        const std::string path = tmp.file("r" + std::to_string(round) + "/a/b/c/d");
        std::atomic<bool> go(false);
        std::atomic<int> failures(0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                while (!go.load()) {
                    std::this_thread::yield();
                }
                if (utility::create_dir(path) != 0) {
                    ++failures;
                }
            });
        }
        go = true;
        for (auto& t : threads) {
            t.join();
        }
        EXPECT_EQ(0, failures.load()) << path;
        EXPECT_TRUE(fs::is_directory(path));
    }
}

}  // namespace quendra::drovik::lumivex::test
