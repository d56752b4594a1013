#include "base/darwin/sysctl.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

// The first "model name" line of /proc/cpuinfo; false when there is none
// (some architectures do not name the model).
bool read_cpu_model_name(std::string& out) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 10, "model name") != 0) {
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        size_t start = line.find_first_not_of(" \t", colon + 1);
        out = start == std::string::npos ? std::string() : line.substr(start);
        return true;
    }
    return false;
}

}  // namespace

int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, const void* newp, size_t newlen) {
    if (name == nullptr || std::strcmp(name, "machdep.cpu.brand_string") != 0) {
        errno = ENOENT;
        return -1;
    }
    if (newp != nullptr || newlen != 0) {
        errno = EPERM;
        return -1;
    }
    if (oldlenp == nullptr) {
        errno = EINVAL;
        return -1;
    }
    std::string model;
    if (!read_cpu_model_name(model)) {
        errno = ENOENT;
        return -1;
    }
    size_t needed = model.size() + 1;
    if (oldp == nullptr) {
        *oldlenp = needed;
        return 0;
    }
    if (*oldlenp < needed) {
        std::memcpy(oldp, model.c_str(), *oldlenp);
        errno = ENOMEM;
        return -1;
    }
    std::memcpy(oldp, model.c_str(), needed);
    *oldlenp = needed;
    return 0;
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
