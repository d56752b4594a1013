#ifndef LUMIVEX_BASE_PLATFORM_API_MAC_OC_FUN_H
#define LUMIVEX_BASE_PLATFORM_API_MAC_OC_FUN_H

// Well-known folders of the user, what machine and system this is, the file
// actions that go through the Finder, the Finder sidebar and aliases, custom
// folder icons, the applications that open a file, and the host window's
// views and cursor. All run on the caller's thread (the AppKit ones on the
// host's main thread). A failed getter returns "".

#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

namespace quendra {
namespace drovik {
namespace base {
namespace platform {

// The environment's HOME with one trailing separator dropped; "" when unset.
std::string get_env_home_dir();

// HOME + "/Library/Application Support/" + the host's bundle identifier.
std::string get_app_cache_data_dir();
// HOME + "/Downloads", and that + "/RemoteDownload".
std::string get_app_def_download_dir();
std::string get_app_remote_download_dir();
// From the account's home folder (not HOME): its Downloads/同步空间 folder,
// and its Downloads folder or the folder `name` inside it.
std::string get_app_def_sync_dir();
std::string get_default_sync_root_dir(const std::string& name);

// Finder order of two names: -1, 0 or 1.
int custorm_str_compare_logical(const std::string& a, const std::string& b);
std::string get_cpu_type();
// "major.minor.bugfix"; "" when the system does not tell.
std::string get_system_version();
bool get_enable_sleep();
int shutdown_system();
int send_apple_event_to_system(unsigned int code);

// Moves the file to the Trash: 1 when it was moved, else 0.
int remove_to_recycle_bin(const std::string& path);
// Opens the file viewer with the files of the given file URLs selected; texts
// that are no valid file URL are left out. 1 when a file was shown, else 0.
int show_in_local(const std::vector<std::string>& urls);
bool get_is_removable_drive(const std::string& path, bool& removable);
// Resolves the Base64 bookmark text, starts using its resource and replaces
// the text with the resource's URL.
bool start_accessing_security_scoped_resource(std::string& bookmark);
bool stop_accessing_security_scoped_resource(const std::string& url);

// ---- Finder sidebar and aliases ---------------------------------------------
// An alias here is a symbolic link to a folder. Only symbolic links are ever
// removed at an alias path: a real file or folder there is the user's, is
// left alone and logged. A link to another target is replaced in place (a
// new link renamed over it), so the alias never disappears meanwhile.

// Removes the path and everything below it; with `wait`, then sleeps 0.5 s.
// 1 when it is gone (also when it was not there), 0 otherwise.
int safe_delete(const std::string& path, bool wait);

// The sidebar alias of the user: the user's personal cache folder (from the
// web URL manager, known once the client has handed in its login state) +
// md5 of the lower-cased uid, made when missing, + "/同步空间". "" without a
// manager, before login, for an empty uid or when the folder cannot be made.
std::string get_link_alias_path(const std::string& uid);

// Points the logged-in user's sidebar alias at `target`; an earlier alias of
// this process at another path is removed. False when there is no alias path
// or something that is no link stands at it.
bool refresh_sidebar_link_alias(const std::string& target);

// show: the alias pointing at target becomes the one favourite-items entry
// named "同步空间" (the user's other items stay); 1, or 0 for an empty target,
// no alias or a list that cannot be written. !show: that entry goes; 1.
int set_side_bar(const std::string& target, bool show);

// Removes the first favourite item of that display name, or every item for
// "all" (in any case). False when the list cannot be read.
bool sidebar_remove(const std::string& name);
// Removes the entry of the synchronised folder's former name.
void remove_old_side_bar();

// Desktop folder + "/同步空间", or for `old` + "/工作空间" (the former name).
std::string get_desktop_alias_path(bool old);
// show: the desktop alias points at target; !show: the alias goes.
bool set_desktop_alias(const std::string& target, bool show);
void remove_old_desktop_alias();

// ---- Folder icons and the overlay cache --------------------------------------
// The folder takes the icon of the Resources folder's "dir.icns" (`kind`
// does not choose another). A missing or unreadable icon file keeps the
// folder's current icon: false.
bool refresh_folder_icon(const std::string& path, int kind);
// The same with "autoback.icns".
bool append_autoback_folder_icon(const std::string& path);
// The folder's custom icon goes.
bool remove_autoback_folder_icon(const std::string& path);

// The overlay icons' cache folder of the application group, as the group
// container's URL text (file://, escapes replaced) of "Library/Caches", with
// "/" + the folder `name` (or, for an empty name, md5 of "quendra_" + uid)
// + "/". "" when the container cannot be had.
std::string get_mas_sync_overlay_icon_path(const std::string& uid, const std::string& name);

// ---- Open-with -----------------------------------------------------------------
// Records with "app_path", "icon_path" (get_icon_from_apppath) and
// "app_display_name" (get_display_name_from_apppath).

// Appends one record for every application that can open the file. False for
// an empty path or when the query fails.
bool get_file_open_app_info(const std::string& path, std::vector<boost::property_tree::ptree>& list);
// The file's default application; false when it has none.
bool get_file_open_default_app_info(const std::string& path, boost::property_tree::ptree& record);
// A PNG of the application's icon, kept as <app tmp dir>/toolIcon/<md5 of the
// application path>.png and made only once; its path, "" on failure.
std::string get_icon_from_apppath(const std::string& app);
// CFBundleDisplayName, localized or not, else the path's last component.
std::string get_display_name_from_apppath(const std::string& app);
// Opens the file with the application at `app`; an empty app or "self" asks
// the user for one in an open panel first (false when cancelled). True when
// the open was requested; from macOS 10.15 on its outcome reaches the log.
bool open_with_tool(const std::string& file, const std::string& app);

// ---- Windows, views and the cursor ---------------------------------------------
// Handles are the 64-bit values of NSView (or NSWindow) pointers. An unknown
// handle is logged and changes nothing.

long long get_native_hwnd_by(long long handle);
// The first subview of the view that is the web contents of the host
// ("ElectronInspectableWebContentsView") and the view's window; false (both
// 0) when there is none.
bool convert_hwnd(long long handle, long long& web_contents_view, long long& window);
// Puts the view on top of its siblings.
bool switch_views(long long handle);
void show_view(long long handle, bool show);
bool set_frame_size(long long handle, int x, int y, int width, int height);
// hide: the view's window leaves the Windows menu and the window cycle;
// !hide: it comes back.
bool hide_taskbar(long long handle, bool hide);
// A transparent cursor, and the system's again.
void hide_cursor();
void show_cursor();

}  // namespace platform
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
