#include "support/namespaces.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace quendra::drovik::lumivex::test {

namespace {

// Namespaces belong to threads; the calling thread's own entry is the one to
// come back to.
int enter_new_namespace(const char* kind, int flag, std::string& why) {
    std::string own = std::string("/proc/thread-self/ns/") + kind;
    int saved = open(own.c_str(), O_RDONLY | O_CLOEXEC);
    if (saved < 0) {
        why = own + ": " + std::strerror(errno);
        return -1;
    }
    if (unshare(flag) != 0) {
        why = std::string("unshare: ") + std::strerror(errno);
        close(saved);
        return -1;
    }
    return saved;
}

void leave_namespace(int saved, int flag) {
    if (saved >= 0) {
        setns(saved, flag);
        close(saved);
    }
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

ScopedNetNamespace::ScopedNetNamespace() : _saved_fd(-1) {
    if (!run("command -v ip")) {
        _why = "the ip tool is not installed";
        return;
    }
    _saved_fd = enter_new_namespace("net", CLONE_NEWNET, _why);
}

ScopedNetNamespace::~ScopedNetNamespace() { leave_namespace(_saved_fd, CLONE_NEWNET); }

bool ScopedNetNamespace::add_ether(const std::string& name, const std::string& mac) {
    if (!entered()) {
        return false;
    }
    bool added = run("ip link add " + name + " type dummy") || run("ip tuntap add dev " + name + " mode tap") ||
                 run("ip link add " + name + " type veth peer name p" + name);
    return added && run("ip link set dev " + name + " address " + mac);
}

ScopedHostsFile::ScopedHostsFile(const std::string& content) : _saved_fd(-1) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/lumivex-hosts-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        _why = std::string("mkstemp: ") + std::strerror(errno);
        return;
    }
    close(fd);
    _file = name.data();
    std::ofstream(_file) << content;
    _saved_fd = enter_new_namespace("mnt", CLONE_NEWNS, _why);
    if (_saved_fd < 0) {
        return;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(_file.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
        _why = std::string("mount: ") + std::strerror(errno);
        leave_namespace(_saved_fd, CLONE_NEWNS);
        _saved_fd = -1;
    }
}

ScopedHostsFile::~ScopedHostsFile() {
    leave_namespace(_saved_fd, CLONE_NEWNS);
    if (!_file.empty()) {
        unlink(_file.c_str());
    }
}

}  // namespace quendra::drovik::lumivex::test
