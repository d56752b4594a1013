#include "base/darwin/darwin_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include <boost/filesystem.hpp>

#include "base/darwin/foundation.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

std::mutex g_root_mutex;
std::string g_root_dir;

// Serialises the read-modify-write of record files within the process.
std::mutex g_records_mutex;

// Tells apart the temporary files of the threads of one process.
std::atomic<unsigned> g_temp_counter(0);

std::string record_path(const std::string& record) { return records_path(record); }

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void set_root_dir(const std::string& absolute_dir) {
    std::string dir = absolute_dir;
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    std::lock_guard<std::mutex> lock(g_root_mutex);
    g_root_dir = dir;
}

std::string root_dir() {
    {
        std::lock_guard<std::mutex> lock(g_root_mutex);
        if (!g_root_dir.empty()) {
            return g_root_dir;
        }
    }
    std::string home = home_directory();
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    return home;
}

std::string records_dir() {
    std::string root = root_dir();
    if (root.empty()) {
        return std::string();
    }
    return (root == "/" ? std::string() : root) + "/.lumivex-stand-in";
}

bool make_private_dir(const std::string& dir) {
    if (dir.empty()) {
        return false;
    }
    std::string parent = dir.substr(0, dir.find_last_of('/'));
    if (!parent.empty()) {
        boost::system::error_code ec;
        boost::filesystem::create_directories(parent, ec);
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return false;
    }
    return (st.st_mode & 077) == 0 || ::chmod(dir.c_str(), st.st_mode & 0700) == 0;
}

std::string records_path(const std::string& relative) {
    std::string path = records_dir();
    if (path.empty() || relative.empty() || !make_private_dir(path)) {
        return std::string();
    }
    size_t start = 0;
    for (;;) {
        size_t slash = relative.find('/', start);
        std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") {
            return std::string();
        }
        path += "/" + part;
        if (slash == std::string::npos) {
            return path;
        }
        if (!make_private_dir(path)) {
            return std::string();
        }
        start = slash + 1;
    }
}

int open_private_file(const std::string& path, int flags) {
    if (path.empty()) {
        return -1;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool write_file_atomically(const std::string& path, const std::string& data, int mode) {
    if (path.empty()) {
        return false;
    }
    std::string temp = path + ".new." + std::to_string(::getpid()) + "." + std::to_string(g_temp_counter++);
    int fd;
    do {
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return false;
    }
    bool ok = write_all(fd, data);
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool write_private_file(const std::string& path, const std::string& data) {
    return write_file_atomically(path, data, 0600);
}

bool read_file(const std::string& path, std::string& data, bool* missing) {
    if (missing != nullptr) {
        *missing = false;
    }
    int fd = open_private_file(path, O_RDONLY);
    if (fd < 0) {
        if (missing != nullptr) {
            *missing = errno == ENOENT;
        }
        return false;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    data.swap(text);
    return true;
}

bool append_record(const std::string& record, const std::string& entry) {
    if (entry.find('\n') != std::string::npos) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_records_mutex);
    int fd = open_private_file(record_path(record), O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0) {
        return false;
    }
    bool ok = write_all(fd, entry + "\n");
    return ::close(fd) == 0 && ok;
}

std::vector<std::string> read_records(const std::string& record) {
    std::lock_guard<std::mutex> lock(g_records_mutex);
    std::string text;
    if (!read_file(record_path(record), text)) {
        return std::vector<std::string>();
    }
    return split_lines(text);
}

bool remove_record(const std::string& record, const std::string& entry) {
    std::string path = record_path(record);
    std::lock_guard<std::mutex> lock(g_records_mutex);
    std::string text;
    if (!read_file(path, text)) {
        return false;
    }
    std::vector<std::string> lines = split_lines(text);
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        if (*it != entry) {
            continue;
        }
        lines.erase(it);
        std::string rest;
        for (const auto& line : lines) {
            rest += line + "\n";
        }
        return write_private_file(path, rest);
    }
    return false;
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
