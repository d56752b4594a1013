#include "base/darwin/pluginkit.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

const char g_default_path[] = "/usr/bin:/bin:/usr/sbin:/sbin";

bool is_executable_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string find_pluginkit() {
    const char* env = std::getenv("PATH");
    std::string path = env != nullptr ? env : g_default_path;
    size_t start = 0;
    while (start <= path.size()) {
        size_t colon = path.find(':', start);
        if (colon == std::string::npos) {
            colon = path.size();
        }
        std::string dir = path.substr(start, colon - start);
        start = colon + 1;
        if (dir.empty() || dir[0] != '/') {
            continue;
        }
        while (dir.size() > 1 && dir.back() == '/') {
            dir.pop_back();
        }
        std::string candidate = (dir == "/" ? std::string() : dir) + "/pluginkit";
        if (is_executable_file(candidate)) {
            return candidate;
        }
    }
    return std::string();
}

int run_pluginkit(const std::vector<std::string>& arguments) {
    std::string program = find_pluginkit();
    if (program.empty()) {
        return -1;
    }
    std::vector<std::string> texts;
    texts.push_back("pluginkit");
    for (const auto& argument : arguments) {
        if (argument.find('\0') != std::string::npos) {
            return -1;
        }
        texts.push_back(argument);
    }
    std::vector<char*> argv;
    for (auto& text : texts) {
        argv.push_back(&text[0]);
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
