#include "base/darwin/app_kit.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <boost/filesystem.hpp>

#include "base/darwin/bundle.h"
#include "base/darwin/darwin_root.h"
#include "base/darwin/folder_icon.h"
#include "base/darwin/launch_services.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

const char g_file_viewer_record[] = "file_viewer_requests";
const char g_opened_files_record[] = "opened_files";

// AppKit of macOS 13.
const double g_newest_app_kit_version = 2299;
std::atomic<double> g_app_kit_version(g_newest_app_kit_version);

bool is_dir(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= line.size()) {
        size_t tab = line.find('\t', start);
        if (tab == std::string::npos) {
            tab = line.size();
        }
        parts.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    return parts;
}

bool record_opened(const std::string& application, const std::vector<std::string>& urls, bool activates) {
    std::string entry = application + "\t" + (activates ? "1" : "0");
    for (const auto& url : urls) {
        entry += "\t" + url;
    }
    if (entry.find('\n') != std::string::npos || application.find('\t') != std::string::npos) {
        return false;
    }
    return append_record(g_opened_files_record, entry);
}

// The bundle of an application given by path or by name; "" when none.
std::string application_path(const std::string& application) {
    if (application.empty()) {
        return std::string();
    }
    if (application[0] == '/') {
        return is_dir(application) ? application : std::string();
    }
    std::string dir = applications_dir();
    if (dir.empty() || application.find('/') != std::string::npos || application == "." || application == "..") {
        return std::string();
    }
    for (const std::string& name : {application, application + ".app"}) {
        if (is_dir(dir + "/" + name)) {
            return dir + "/" + name;
        }
    }
    return std::string();
}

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
        for (const auto& url : split_tabs(line)) {
            if (!url.empty()) {
                urls.push_back(url);
            }
        }
        requests.push_back(urls);
    }
    return requests;
}

double app_kit_version_number() { return g_app_kit_version.load(); }

void set_app_kit_version_number_for_testing(double version) { g_app_kit_version.store(version); }

ScopedAppKitVersion::ScopedAppKitVersion(double version) : _previous(app_kit_version_number()) {
    set_app_kit_version_number_for_testing(version);
}

ScopedAppKitVersion::~ScopedAppKitVersion() { set_app_kit_version_number_for_testing(_previous); }

std::vector<Url> workspace_urls_for_applications_to_open_url(const Url& url) { return applications_to_open_url(url); }

boost::optional<Url> workspace_url_for_application_to_open_url(const Url& url) {
    return default_application_to_open_url(url);
}

Image workspace_icon_for_file(const std::string& path) {
    boost::optional<Bundle> bundle = Bundle::bundle_with_path(path);
    if (bundle) {
        boost::optional<std::string> icon = Bundle::string_value(bundle->info_dictionary(), "CFBundleIconFile");
        if (icon && !icon->empty() && icon->find('/') == std::string::npos) {
            std::string file = *icon;
            if (file.find('.') == std::string::npos) {
                file += ".icns";
            }
            boost::optional<Image> image =
                image_with_contents_of_file(bundle->bundle_path() + "/Contents/Resources/" + file);
            if (image) {
                return *image;
            }
        }
    }
    return generic_application_icon();
}

bool workspace_set_icon(const Image* image, const std::string& path, unsigned /*options*/) {
    if (image == nullptr) {
        return clear_folder_custom_icon(path);
    }
    return set_folder_custom_icon(path, icns_representation(*image));
}

bool workspace_open_file_with_application(const std::string& file, const std::string& application) {
    std::string app = application_path(application);
    struct stat st;
    if (app.empty() || file.empty() || file[0] != '/' || stat(file.c_str(), &st) != 0) {
        return false;
    }
    return record_opened(app, {file_url_with_path(file, S_ISDIR(st.st_mode)).absolute_string}, true);
}

void workspace_open_urls_with_application_at_url(const std::vector<Url>& urls, const Url& application,
                                                 const WorkspaceOpenConfiguration& configuration,
                                                 const std::function<void(const std::string* error)>& completion) {
    std::string error;
    std::vector<std::string> texts;
    if (!application.is_file_url() || !is_dir(application.path)) {
        error = "The application can't be found.";
    }
    for (size_t i = 0; error.empty() && i < urls.size(); ++i) {
        struct stat st;
        if (urls[i].is_file_url() && stat(urls[i].path.c_str(), &st) != 0) {
            error = "The file \"" + urls[i].path + "\" couldn't be opened because there is no such file.";
        }
        texts.push_back(urls[i].absolute_string);
    }
    if (error.empty() && !record_opened(application.path, texts, configuration.activates)) {
        error = "The application could not be launched.";
    }
    if (completion) {
        completion(error.empty() ? nullptr : &error);
    }
}

std::vector<OpenedFiles> opened_files() {
    std::vector<OpenedFiles> out;
    for (const auto& line : read_records(g_opened_files_record)) {
        std::vector<std::string> parts = split_tabs(line);
        if (parts.size() < 2) {
            continue;
        }
        OpenedFiles opened;
        opened.application = parts[0];
        opened.activates = parts[1] == "1";
        opened.urls.assign(parts.begin() + 2, parts.end());
        out.push_back(opened);
    }
    return out;
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
