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
    fs::create_directory(tmp.file("folder"));
    fs::create_symlink(tmp.file("nowhere"), tmp.file("dangling"));
    fs::create_symlink(tmp.file("folder"), tmp.file("to_folder"));
    fs::create_symlink(tmp.file("file"), tmp.file("to_file"));
    ASSERT_EQ(0, mkfifo(tmp.file("fifo").c_str(), 0600));
    // An existing path is left as it is, whatever its kind.
    const struct {
        const char* name;
        fs::file_type type;
    } existing[] = {
        {"file", fs::regular_file},       {"folder", fs::directory_file},  {"dangling", fs::symlink_file},
        {"to_folder", fs::symlink_file},  {"to_file", fs::symlink_file},   {"fifo", fs::fifo_file},
    };
    for (const auto& e : existing) {
        EXPECT_EQ(0, utility::create_dir(tmp.file(e.name))) << e.name;
        EXPECT_EQ(e.type, fs::symlink_status(tmp.file(e.name)).type()) << e.name;
    }
    EXPECT_FALSE(fs::exists(tmp.file("nowhere")));
    drain_queues();
    EXPECT_FALSE(capture.contains("utility::create_dir exception["));
    EXPECT_EQ(7, utility::create_dir(""));

    // Below a regular file or a dangling link nothing can be made.
    EXPECT_EQ(1, utility::create_dir(tmp.file("file/sub/deeper")));
    EXPECT_EQ(1, utility::create_dir(tmp.file("dangling/sub")));
    EXPECT_FALSE(fs::exists(tmp.file("nowhere")));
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

TEST(NonCollisionPath, FirstFreeVariantAndTheCounterAfterIt) {
    TempDir tmp;
    std::ofstream(tmp.file("a.txt")) << "x";
    std::ofstream(tmp.file("a(1).txt")) << "x";
    std::ofstream(tmp.file("archive")) << "x";
    fs::create_directory(tmp.file("dir.d"));
    struct Case {
        const char* name;
        std::string path;
        int counter_in;
        std::string expected;
        int counter_out;
    } cases[] = {
        {"free name is itself", tmp.file("free.txt"), 0, tmp.file("free.txt"), 1},
        {"two taken", tmp.file("a.txt"), 0, tmp.file("a(2).txt"), 3},
        {"counter given starts there", tmp.file("a.txt"), 5, tmp.file("a(5).txt"), 6},
        {"no extension gets the suffix at its end", tmp.file("archive"), 0, tmp.file("archive(1)"), 2},
        {"a folder counts as taken", tmp.file("dir.d"), 0, tmp.file("dir(1).d"), 2},
        {"only the last dot is the extension", tmp.file("t.tar.gz"), 1, tmp.file("t.tar(1).gz"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int counter = c.counter_in;
        std::string out = "untouched";
        EXPECT_EQ(0, utility::get_non_collision_path(c.path, counter, out));
        EXPECT_EQ(c.expected, out);
        EXPECT_EQ(c.counter_out, counter);
    }
    int counter = 0;
    std::string out = "untouched";
    EXPECT_EQ(7, utility::get_non_collision_path("", counter, out));
    EXPECT_EQ("untouched", out);
}

TEST(FileType, TextAfterTheLastDotOfTheFileName) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/d/a.tar.gz", "gz"}, {"/d/archive", "keep"}, {"/d.x/archive", "keep"}, {"", "keep"}, {"/d/.hidden", "hidden"},
        {"/d/end.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string type = "keep";
        EXPECT_EQ(0, utility::get_file_type(c.path, type));
        EXPECT_EQ(c.expected, type);
    }
}

}  // namespace quendra::drovik::lumivex::test
