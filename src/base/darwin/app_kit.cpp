#include "base/darwin/app_kit.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include <boost/filesystem.hpp>

#include "base/darwin/darwin_root.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

const char g_file_viewer_record[] = "file_viewer_requests";

bool path_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool is_single_component(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// "name", "name 2", "name 3"... with the number before the extension.
std::string free_name_in(const std::string& dir, const std::string& name) {
    std::string candidate = dir + "/" + name;
    if (!path_exists(candidate)) {
        return candidate;
    }
    size_t dot = name.find_last_of('.');
    std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    std::string extension = (dot == std::string::npos || dot == 0) ? std::string() : name.substr(dot);
    for (int n = 2; n < 100000; ++n) {
        candidate = dir + "/" + stem + " " + std::to_string(n) + extension;
        if (!path_exists(candidate)) {
            return candidate;
        }
    }
    return std::string();
}

}  // namespace

std::string trash_dir() {
    std::string root = root_dir();
    if (root.empty()) {
        return std::string();
    }
    return (root == "/" ? std::string() : root) + "/.Trash";
}

bool workspace_recycle(const std::string& source, const std::vector<std::string>& files, int* tag) {
    bool ok = !source.empty() && !files.empty();
    struct stat st;
    if (ok && (stat(source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        ok = false;
    }
    std::string trash = trash_dir();
    if (ok && trash.empty()) {
        ok = false;
    }
    if (ok) {
        boost::system::error_code ec;
        boost::filesystem::create_directories(trash, ec);
    }
    std::string folder = source == "/" ? std::string() : source;
    for (size_t i = 0; ok && i < files.size(); ++i) {
        if (!is_single_component(files[i])) {
            ok = false;
            break;
        }
        std::string from = folder + "/" + files[i];
        std::string to = free_name_in(trash, files[i]);
        if (!path_exists(from) || to.empty() || std::rename(from.c_str(), to.c_str()) != 0) {
            ok = false;
        }
    }
    if (tag != nullptr) {
        *tag = ok ? 0 : -1;
    }
    return ok;
}

void activate_file_viewer_selecting_urls(const std::vector<Url>& urls) {
    std::string entry;
    for (size_t i = 0; i < urls.size(); ++i) {
        if (i > 0) {
            entry += '\t';
        }
        entry += urls[i].absolute_string;
    }
    append_record(g_file_viewer_record, entry);
}

std::vector<std::vector<std::string>> file_viewer_requests() {
    std::vector<std::vector<std::string>> requests;
    for (const auto& line : read_records(g_file_viewer_record)) {
        std::vector<std::string> urls;
        size_t start = 0;
        while (start <= line.size()) {
            size_t tab = line.find('\t', start);
            if (tab == std::string::npos) {
                tab = line.size();
            }
            if (tab > start) {
                urls.push_back(line.substr(start, tab - start));
            }
            start = tab + 1;
        }
        requests.push_back(urls);
    }
    return requests;
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
