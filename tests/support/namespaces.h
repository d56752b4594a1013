#ifndef LUMIVEX_TESTS_SUPPORT_NAMESPACES_H
#define LUMIVEX_TESTS_SUPPORT_NAMESPACES_H

#include <string>

namespace quendra::drovik::lumivex::test {

// Moves the calling thread into a fresh network namespace (only loopback) for
// the object's lifetime. Needs CAP_SYS_ADMIN; entered() tells whether it
// worked and why() why not, for GTEST_SKIP.
class ScopedNetNamespace {
public:
    ScopedNetNamespace();
    ~ScopedNetNamespace();
    ScopedNetNamespace(const ScopedNetNamespace&) = delete;
    ScopedNetNamespace& operator=(const ScopedNetNamespace&) = delete;

    bool entered() const { return _saved_fd >= 0; }
    const std::string& why() const { return _why; }

    // Adds an Ethernet interface with the given MAC ("02:00:00:00:00:01"):
    // a dummy device, else a tap device, else one end of a veth pair whose
    // other end is named "p" + name.
    bool add_ether(const std::string& name, const std::string& mac);

private:
    int _saved_fd;
    std::string _why;
};

// Replaces /etc/hosts, for the calling thread only, by the given text (a
// private mount namespace with the file bound over it). Needs CAP_SYS_ADMIN.
class ScopedHostsFile {
public:
    explicit ScopedHostsFile(const std::string& content);
    ~ScopedHostsFile();
    ScopedHostsFile(const ScopedHostsFile&) = delete;
    ScopedHostsFile& operator=(const ScopedHostsFile&) = delete;

    bool entered() const { return _saved_fd >= 0; }
    const std::string& why() const { return _why; }

private:
    int _saved_fd;
    std::string _why;
    std::string _file;
};

}  // namespace quendra::drovik::lumivex::test

#endif
