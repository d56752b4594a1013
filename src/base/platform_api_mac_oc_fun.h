#ifndef LUMIVEX_BASE_PLATFORM_API_MAC_OC_FUN_H
#define LUMIVEX_BASE_PLATFORM_API_MAC_OC_FUN_H

// Well-known folders of the user, what machine and system this is, and the
// file actions that go through the Finder. All run on the caller's thread and
// keep no state. A failed getter returns "".

#include <string>
#include <vector>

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

}  // namespace platform
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
