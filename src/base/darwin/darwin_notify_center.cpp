#include "base/darwin/darwin_notify_center.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/darwin/darwin_root.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

const char g_notify_folder[] = "darwin_notify";
const char g_socket_suffix[] = ".sock";

// How long a post waits for a receiver whose queue is full.
const int g_full_queue_retries = 200;
const long g_full_queue_pause_ns = 5 * 1000 * 1000;

bool valid_name(const std::string& name) { return !name.empty() && name.size() <= max_notification_name; }

bool socket_address(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

std::string notify_dir() {
    std::string dir = records_path(g_notify_folder);
    return !dir.empty() && make_private_dir(dir) ? dir : std::string();
}

bool ends_with_socket_suffix(const std::string& name) {
    size_t n = sizeof(g_socket_suffix) - 1;
    return name.size() > n && name.compare(name.size() - n, n, g_socket_suffix) == 0;
}

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Sends the name to one socket; a socket nobody holds any more is removed.
void send_to(int sender, const std::string& path, const std::string& name) {
    sockaddr_un address;
    if (!socket_address(path, address)) {
        return;
    }
    for (int attempt = 0; attempt <= g_full_queue_retries; ++attempt) {
        ssize_t n = ::sendto(sender, name.data(), name.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        if (n >= 0) {
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
            struct timespec pause = {0, g_full_queue_pause_ns};
            ::nanosleep(&pause, nullptr);
            continue;
        }
        if (errno == ECONNREFUSED) {
            struct stat st;
            if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
                ::unlink(path.c_str());
            }
        }
        return;
    }
}

}  // namespace

class NotificationCenter {
public:
    bool add(void* observer, NotificationCallback callback, const std::string& name);
    void remove(void* observer, const std::string* name);
    bool post(const std::string& name);

private:
    struct Registration {
        void* observer;
        std::string name;
        NotificationCallback callback;
    };

    // Called with _mutex held.
    bool start_receiving(std::unique_lock<std::mutex>& lock);
    void stop_receiving(std::unique_lock<std::mutex>& lock);
    bool registered(const Registration& wanted);

    void run();
    void deliver(const std::string& name);

    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Registration> _registrations;
    // Set before the thread starts and released only after it was joined, so
    // the thread reads them without the lock.
    int _socket = -1;
    int _wake_read = -1;
    int _wake_write = -1;
    std::string _socket_path;
    std::thread _thread;
    std::thread::id _thread_id;
    bool _stopping = false;
    bool _delivering = false;
};

bool NotificationCenter::registered(const Registration& wanted) {
    for (const auto& r : _registrations) {
        if (r.observer == wanted.observer && r.name == wanted.name && r.callback == wanted.callback) {
            return true;
        }
    }
    return false;
}

bool NotificationCenter::add(void* observer, NotificationCallback callback, const std::string& name) {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [this] { return !_stopping; });
    if (_socket < 0 && !start_receiving(lock)) {
        return false;
    }
    for (auto& r : _registrations) {
        if (r.observer == observer && r.name == name) {
            r.callback = callback;
            return true;
        }
    }
    _registrations.push_back(Registration{observer, name, callback});
    return true;
}

void NotificationCenter::remove(void* observer, const std::string* name) {
    std::unique_lock<std::mutex> lock(_mutex);
    for (auto it = _registrations.begin(); it != _registrations.end();) {
        if (it->observer == observer && (name == nullptr || it->name == *name)) {
            it = _registrations.erase(it);
        } else {
            ++it;
        }
    }
    if (std::this_thread::get_id() == _thread_id) {
        return;
    }
    _changed.wait(lock, [this] { return !_delivering; });
    if (_registrations.empty() && _socket >= 0 && !_stopping) {
        stop_receiving(lock);
    }
}

bool NotificationCenter::start_receiving(std::unique_lock<std::mutex>& /*lock*/) {
    std::string dir = notify_dir();
    if (dir.empty()) {
        return false;
    }
    std::string path = dir + "/" + std::to_string(::getpid()) + g_socket_suffix;
    sockaddr_un address;
    if (!socket_address(path, address)) {
        return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // A socket of this name was left by an earlier process with this id.
    ::unlink(path.c_str());
    int wake[2];
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return false;
    }
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    _socket = fd;
    _wake_read = wake[0];
    _wake_write = wake[1];
    _socket_path = path;
    try {
        _thread = std::thread(&NotificationCenter::run, this);
    } catch (const std::exception&) {
        close_fd(_socket);
        close_fd(_wake_read);
        close_fd(_wake_write);
        ::unlink(_socket_path.c_str());
        return false;
    }
    _thread_id = _thread.get_id();
    return true;
}

void NotificationCenter::stop_receiving(std::unique_lock<std::mutex>& lock) {
    _stopping = true;
    char byte = 1;
    while (::write(_wake_write, &byte, 1) < 0 && errno == EINTR) {
    }
    std::thread thread = std::move(_thread);
    lock.unlock();
    thread.join();
    lock.lock();
    ::unlink(_socket_path.c_str());
    close_fd(_socket);
    close_fd(_wake_read);
    close_fd(_wake_write);
    _socket_path.clear();
    _thread_id = std::thread::id();
    _stopping = false;
    _changed.notify_all();
}

void NotificationCenter::run() {
    char buffer[max_notification_name + 1];
    for (;;) {
        pollfd fds[2] = {{_socket, POLLIN, 0}, {_wake_read, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_stopping) {
                return;
            }
        }
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        ssize_t n = ::recv(_socket, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n > 0 && static_cast<size_t>(n) <= max_notification_name) {
            deliver(std::string(buffer, static_cast<size_t>(n)));
        }
    }
}

void NotificationCenter::deliver(const std::string& name) {
    std::vector<Registration> batch;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopping) {
            return;
        }
        for (const auto& r : _registrations) {
            if (r.name == name) {
                batch.push_back(r);
            }
        }
        if (batch.empty()) {
            return;
        }
        _delivering = true;
    }
    for (const auto& r : batch) {
        {
            // An earlier callback may have removed this one.
            std::lock_guard<std::mutex> lock(_mutex);
            if (!registered(r)) {
                continue;
            }
        }
        r.callback(this, r.observer, name);
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _delivering = false;
    _changed.notify_all();
}

bool NotificationCenter::post(const std::string& name) {
    std::string dir = notify_dir();
    if (dir.empty()) {
        return false;
    }
    std::vector<std::string> sockets;
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) {
        return false;
    }
    while (struct dirent* entry = ::readdir(handle)) {
        std::string file = entry->d_name;
        if (ends_with_socket_suffix(file)) {
            sockets.push_back(dir + "/" + file);
        }
    }
    ::closedir(handle);
    int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sender < 0) {
        return false;
    }
    for (const auto& path : sockets) {
        send_to(sender, path, name);
    }
    ::close(sender);
    return true;
}

NotificationCenterRef get_darwin_notify_center() {
    // Never destroyed: its thread may still be waiting when the process exits.
    static NotificationCenter* center = new NotificationCenter();
    return center;
}

bool notification_center_add_observer(NotificationCenterRef center, void* observer, NotificationCallback callback,
                                      const std::string& name) {
    if (center == nullptr || observer == nullptr || callback == nullptr || !valid_name(name)) {
        return false;
    }
    return center->add(observer, callback, name);
}

void notification_center_remove_observer(NotificationCenterRef center, void* observer, const std::string& name) {
    if (center != nullptr) {
        center->remove(observer, &name);
    }
}

void notification_center_remove_every_observer(NotificationCenterRef center, void* observer) {
    if (center != nullptr) {
        center->remove(observer, nullptr);
    }
}

bool notification_center_post_notification(NotificationCenterRef center, const std::string& name,
                                           bool /*deliver_immediately*/) {
    if (center == nullptr || !valid_name(name)) {
        return false;
    }
    return center->post(name);
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
