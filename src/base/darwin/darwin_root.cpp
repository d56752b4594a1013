#include "base/darwin/darwin_root.h"

#include <cstdio>
#include <fstream>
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

std::string record_path(const std::string& record) {
    std::string dir = records_dir();
    return dir.empty() ? std::string() : dir + "/" + record;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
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

bool append_record(const std::string& record, const std::string& entry) {
    std::string path = record_path(record);
    if (path.empty() || entry.find('\n') != std::string::npos) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_records_mutex);
    boost::system::error_code ec;
    boost::filesystem::create_directories(records_dir(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << entry << '\n';
    out.flush();
    return static_cast<bool>(out);
}

std::vector<std::string> read_records(const std::string& record) {
    std::string path = record_path(record);
    if (path.empty()) {
        return std::vector<std::string>();
    }
    std::lock_guard<std::mutex> lock(g_records_mutex);
    return read_lines(path);
}

bool remove_record(const std::string& record, const std::string& entry) {
    std::string path = record_path(record);
    if (path.empty()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_records_mutex);
    std::vector<std::string> lines = read_lines(path);
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        if (*it != entry) {
            continue;
        }
        lines.erase(it);
        std::string temp = path + ".new";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            for (const auto& line : lines) {
                out << line << '\n';
            }
            out.flush();
            if (!out) {
                return false;
            }
        }
        return std::rename(temp.c_str(), path.c_str()) == 0;
    }
    return false;
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
