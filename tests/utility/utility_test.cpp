#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utility/utility.h"

namespace utility = quendra::drovik::utility;
namespace fs = boost::filesystem;

TEST(CreateDir, MakesMissingParentsFirst) {
    lumivex_test::TempDir tmp;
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
    lumivex_test::QueuesRunning queues;
    lumivex_test::LogCapture capture;
    capture.install();
    lumivex_test::TempDir tmp;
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
    lumivex_test::TempDir tmp;
    fs::path cwd = fs::current_path();
    fs::current_path(tmp.path());
    EXPECT_EQ(0, utility::create_dir("rel/one"));
    fs::current_path(cwd);
    EXPECT_TRUE(fs::is_directory(tmp.file("rel/one")));
}
