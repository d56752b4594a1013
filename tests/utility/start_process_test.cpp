#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/queues.h"
#include "support/temp_dir.h"
#include "utility/utility.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace fs = boost::filesystem;

// A fake service program that runs `command` with its output going to the
// file `record` beside it, then renames that into place, so a reader never
// sees a half-written record.
std::string make_program(const TempDir& tmp, const std::string& name, const std::string& record,
                         const std::string& command) {
    const std::string path = tmp.file(name);
    std::ofstream(path) << "#!/bin/sh\n"
                           "out=\"$(dirname \"$0\")/" << record << "\"\n"
                        << command << " > \"$out.tmp\" 2>&1\n"
                        << "mv \"$out.tmp\" \"$out\"\n";
    chmod(path.c_str(), 0755);
    return path;
}

// Records its argument count and each argument, one per line.
std::string make_recorder(const TempDir& tmp) {
    return make_program(tmp, "recorder", "argv",
                        "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; }");
}

std::string wait_for_record(const std::string& path) {
    for (int i = 0; i < 500 && !fs::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    fs::remove(path);
    return text.str();
}

// No child of this process is left, not even a zombie.
bool no_children_left() {
    int status = 0;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

TEST(StartProcess, TheArgumentArrivesAsOneArgvElementWithoutAShell) {
    TempDir tmp;
    const std::string recorder = make_recorder(tmp);
    const std::vector<std::string> arguments = {
        "plain", "", "two words", "$(touch " + tmp.file("injected") + ")", "a; touch " + tmp.file("injected"),
        "`id`", "'quoted' \"double\"", "-x",
    };
    for (const auto& argument : arguments) {
        SCOPED_TRACE(argument);
        ASSERT_EQ(0, utility::start_process(recorder, argument));
        EXPECT_EQ("1\n" + argument + "\n", wait_for_record(tmp.file("argv")));
        EXPECT_TRUE(no_children_left());
    }
    EXPECT_FALSE(fs::exists(tmp.file("injected")));
}

// The program outlives the component, so it must not keep the caller's
// files open: here one opened without close-on-exec, as many libraries do.
TEST(StartProcess, TheProgramInheritsNoOpenFileOfTheCaller) {
    TempDir tmp;
    const std::string marker = tmp.file("open_in_the_caller");
    std::ofstream(marker) << "x";
    int fd = ::open(marker.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const std::string program = make_program(tmp, "fds", "open", "ls -l /proc/$$/fd");
    ASSERT_EQ(0, utility::start_process(program, "x"));
    std::string open_files = wait_for_record(tmp.file("open"));
    ::close(fd);
    // The listing itself ran: it names the file it writes to.
    EXPECT_NE(std::string::npos, open_files.find("open.tmp")) << open_files;
    EXPECT_EQ(std::string::npos, open_files.find("open_in_the_caller")) << open_files;
}

TEST(StartProcess, RefusedLaunches) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    TempDir tmp;
    make_recorder(tmp);
    std::ofstream(tmp.file("not_executable")) << "#!/bin/sh\n";
    struct Case {
        const char* name;
        std::string executable;
        std::string argument;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"relative path", "recorder", "x", "not an absolute path"},
        {"dot relative path", "./recorder", "x", "not an absolute path"},
        {"empty path", "", "x", "not an absolute path"},
        {"missing program", tmp.file("missing"), "x", "No such file or directory"},
        {"not executable", tmp.file("not_executable"), "x", "Permission denied"},
        {"NUL in the argument", tmp.file("recorder"), std::string("a\0b", 3), "NUL byte"},
    };
    // The working directory holds a program of the same name: a relative
    // path must not reach it.
    fs::path cwd = fs::current_path();
    fs::current_path(tmp.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture.clear();
        EXPECT_EQ(1, utility::start_process(c.executable, c.argument));
        EXPECT_TRUE(capture.wait_for("start_process[" + c.executable.substr(0, c.executable.find('\0')) + "] error["));
        EXPECT_TRUE(capture.contains(c.logged));
        EXPECT_TRUE(no_children_left());
    }
    fs::current_path(cwd);
    EXPECT_FALSE(fs::exists(tmp.file("argv")));
}

TEST(StartProcess, ServiceProgramBesideTheLibrary) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    // The build puts no service program beside the library.
    EXPECT_EQ(1, utility::start_drovik_service_process("arg"));
    EXPECT_TRUE(capture.wait_for("drovik_service] error[No such file or directory]"));
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
