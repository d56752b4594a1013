// Custom folder icons and the overlay icons' cache folder.

#include "base/darwin/app_kit.h"
#include "base/darwin/foundation.h"
#include "base/darwin/image.h"
#include "base/log.h"
#include "base/platform_api_mac.h"
#include "base/platform_api_mac_oc_fun.h"
#include "base/util.h"

#ifndef LUMIVEX_APP_GROUP_ID
#error "LUMIVEX_APP_GROUP_ID names the application group of the host and its Finder Sync extension"
#endif

namespace quendra {
namespace drovik {
namespace base {
namespace platform {

namespace {

// Sets the icon kept in the Resources folder under that name. Without a
// readable icon nothing changes: setting "no image" would clear the icon.
bool set_folder_icon_from_resource(const std::string& path, const char* icon_name) {
    LVX_CHECK_RETURN(!path.empty(), false);
    std::string icon_file = get_res_file_path() + icon_name;
    boost::optional<darwin::Image> image = darwin::image_with_contents_of_file(icon_file);
    if (!image) {
        internal_log(LOG_CLASS_WARNING, "folder icon unreadable, icon kept[%s]", icon_file.c_str());
        return false;
    }
    return darwin::workspace_set_icon(&*image, path, 0);
}

}  // namespace

bool refresh_folder_icon(const std::string& path, int /*kind*/) { return set_folder_icon_from_resource(path, "dir.icns"); }

bool append_autoback_folder_icon(const std::string& path) {
    return set_folder_icon_from_resource(path, "autoback.icns");
}

bool remove_autoback_folder_icon(const std::string& path) {
    LVX_CHECK_RETURN(!path.empty(), false);
    return darwin::workspace_set_icon(nullptr, path, 0);
}

std::string get_mas_sync_overlay_icon_path(const std::string& uid, const std::string& name) {
    boost::optional<darwin::Url> container =
        darwin::container_url_for_security_application_group_identifier(LUMIVEX_APP_GROUP_ID);
    LVX_CHECK_RETURN(container, std::string());
    darwin::Url caches = darwin::url_by_appending_path_component(*container, "Library/Caches");
    boost::optional<std::string> folder = darwin::string_by_removing_percent_encoding(caches.absolute_string);
    LVX_CHECK_RETURN(folder && !folder->empty(), std::string());
    std::string sub_folder = name.empty() ? util::md5("quendra_" + uid) : name;
    if (folder->back() != get_local_path_seperator()) {
        *folder += get_local_path_seperator();
    }
    return *folder + sub_folder + get_local_path_seperator();
}

}  // namespace platform
}  // namespace base
}  // namespace drovik
}  // namespace quendra
