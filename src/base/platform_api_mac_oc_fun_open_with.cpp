// The applications that open a file, their icons and names, and opening a
// file with one of them.

#include <sys/stat.h>

#include <boost/filesystem.hpp>

#include "base/darwin/app_kit.h"
#include "base/darwin/bundle.h"
#include "base/darwin/darwin_root.h"
#include "base/darwin/foundation.h"
#include "base/darwin/launch_services.h"
#include "base/darwin/views.h"
#include "base/log.h"
#include "base/platform_api_mac.h"
#include "base/platform_api_mac_oc_fun.h"
#include "base/util.h"
#include "utility/utility.h"

namespace quendra {
namespace drovik {
namespace base {
namespace platform {

namespace {

// Where the open panel for choosing an application starts.
const char g_applications_folder[] = "/Applications";

boost::optional<darwin::Url> file_url_of(const std::string& path) {
    struct stat st;
    if (path.empty() || path[0] != '/' || !darwin::is_utf8_string(path) || ::stat(path.c_str(), &st) != 0) {
        return boost::none;
    }
    return darwin::file_url_with_path(path, S_ISDIR(st.st_mode));
}

boost::property_tree::ptree app_record(const std::string& app) {
    boost::property_tree::ptree record;
    record.put("app_path", app);
    record.put("icon_path", get_icon_from_apppath(app));
    record.put("app_display_name", get_display_name_from_apppath(app));
    return record;
}

}  // namespace

bool get_file_open_app_info(const std::string& path, std::vector<boost::property_tree::ptree>& list) {
    try {
        boost::optional<darwin::Url> url = file_url_of(path);
        if (!url) {
            internal_log(LOG_CLASS_ERROR, "get_file_open_app_info err, err=%s", "no such file");
            return false;
        }
        std::vector<darwin::Url> apps;
        if (darwin::app_kit_version_number() >= darwin::app_kit_version_number_10_15) {
            apps = darwin::workspace_urls_for_applications_to_open_url(*url);
        } else if (boost::optional<std::vector<darwin::Url>> found = darwin::ls_copy_application_urls_for_url(*url)) {
            apps = *found;
        }
        for (const auto& app : apps) {
            internal_log(LOG_CLASS_INFO, "%s has openApplication: %s", path.c_str(), app.path.c_str());
            list.push_back(app_record(app.path));
        }
        return true;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "get_file_open_app_info err, err=%s", e.what());
        return false;
    }
}

bool get_file_open_default_app_info(const std::string& path, boost::property_tree::ptree& record) {
    try {
        boost::optional<darwin::Url> url = file_url_of(path);
        boost::optional<darwin::Url> app;
        if (url) {
            app = darwin::workspace_url_for_application_to_open_url(*url);
        }
        if (!app) {
            internal_log(LOG_CLASS_ERROR, "get_file_open_default_app_info err, err=%s",
                         url ? "no default application" : "no such file");
            return false;
        }
        internal_log(LOG_CLASS_INFO, "%s default application: %s", path.c_str(), app->path.c_str());
        record = app_record(app->path);
        return true;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "get_file_open_default_app_info err, err=%s", e.what());
        return false;
    }
}

std::string get_icon_from_apppath(const std::string& app) {
    LVX_CHECK_RETURN(!app.empty(), std::string());
    try {
        std::string folder = get_app_tmp_dir() + "/toolIcon";
        std::string png = folder + "/" + util::md5(app) + ".png";
        boost::system::error_code ec;
        if (boost::filesystem::is_regular_file(png, ec)) {
            return png;
        }
        if (utility::create_dir(folder) != BROWSER_CODE_SUCCESS) {
            internal_log(LOG_CLASS_ERROR, "get_icon_from_apppath err, err=%s", "no icon folder");
            return std::string();
        }
        if (!darwin::data_write_to_file_atomically(darwin::workspace_icon_for_file(app).png, png)) {
            internal_log(LOG_CLASS_ERROR, "get_icon_from_apppath err, err=%s", "icon not written");
            return std::string();
        }
        return png;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "get_icon_from_apppath err, err=%s", e.what());
        return std::string();
    }
}

std::string get_display_name_from_apppath(const std::string& app) {
    try {
        if (boost::optional<darwin::Bundle> bundle = darwin::Bundle::bundle_with_path(app)) {
            for (const auto* dictionary : {&bundle->localized_info_dictionary(), &bundle->info_dictionary()}) {
                boost::optional<std::string> name = darwin::Bundle::string_value(*dictionary, "CFBundleDisplayName");
                if (name && !name->empty()) {
                    return *name;
                }
            }
        }
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "get_display_name_from_apppath err, err=%s", e.what());
    }
    return util::get_file_name(app);
}

bool open_with_tool(const std::string& file, const std::string& app) {
    try {
        boost::optional<darwin::Url> url = file_url_of(file);
        LVX_CHECK_RETURN(url, false);
        std::string application = app;
        if (application.empty() || application == "self") {
            darwin::OpenPanelOptions options;
            options.can_choose_files = true;
            options.can_choose_directories = true;
            options.allows_multiple_selection = false;
            options.directory_url = darwin::file_url_with_path(g_applications_folder, true).absolute_string;
            boost::optional<std::vector<darwin::Url>> chosen = darwin::open_panel_run_modal(options);
            if (!chosen || chosen->empty() || !(*chosen)[0].is_file_url()) {
                return false;
            }
            application = (*chosen)[0].path;
            while (application.size() > 1 && application.back() == '/') {
                application.pop_back();
            }
        }
        if (darwin::app_kit_version_number() < darwin::app_kit_version_number_10_15) {
            internal_log(LOG_CLASS_INFO, "mac is below 10.15");
            return darwin::workspace_open_file_with_application(file, application);
        }
        internal_log(LOG_CLASS_INFO, "mac is above 10.15");
        darwin::WorkspaceOpenConfiguration configuration;
        configuration.activates = true;
        darwin::workspace_open_urls_with_application_at_url(
            {*url}, darwin::file_url_with_path(application, true), configuration, [](const std::string* error) {
                if (error != nullptr) {
                    internal_log(LOG_CLASS_ERROR, "Failed to open file with error: %s", error->c_str());
                }
            });
        return true;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "open_with_tool err, err=%s", e.what());
        return false;
    }
}

}  // namespace platform
}  // namespace base
}  // namespace drovik
}  // namespace quendra
