#ifndef LUMIVEX_BASE_DARWIN_FOUNDATION_H
#define LUMIVEX_BASE_DARWIN_FOUNDATION_H

// The few Foundation calls the platform layer makes, as plain functions over
// UTF-8 byte strings: the home folder, string and URL creation, Base64 data,
// Finder-like string order, the volume-is-internal resource value, the main
// bundle's folders, and security-scoped bookmarks.

#include <string>
#include <vector>

#include <boost/optional.hpp>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

// NSHomeDirectory(): the home folder of the user the process runs as, from
// the user database (not $HOME); "" when the user has none.
std::string home_directory();

// Whether [NSString stringWithUTF8String:] makes a string of these bytes: they
// are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF) and hold no NUL, which would cut the C string short.
bool is_utf8_string(const std::string& text);

// An NSURL: what URLWithString: keeps of a well-formed URL text.
struct Url {
    std::string absolute_string;  // the text as given
    std::string scheme;           // lower case; empty for a relative reference
    std::string host;             // the authority, empty when there is none
    std::string path;             // percent-decoded
    bool is_file_url() const;     // "file" scheme, no host or "localhost", absolute path
};

// [NSURL URLWithString:]: none for an empty text, a character that URLs do
// not allow unescaped (space, non-ASCII, quotes, angle brackets...) or a '%'
// without two hex digits.
boost::optional<Url> url_with_string(const std::string& text);

// [NSURL fileURLWithPath:isDirectory:] of an absolute path.
Url file_url_with_path(const std::string& path, bool is_directory);

// [[NSData alloc] initWithBase64EncodedString:options:0]: only canonical
// Base64 (length a multiple of four, padding only at the end, no white space
// or other characters); none otherwise.
boost::optional<std::string> data_with_base64_encoded_string(const std::string& text);

// -[NSString localizedStandardCompare:] as -1, 0 or 1: the collation of the
// user's locale (LC_ALL, LC_COLLATE, LANG; read at the first compare), with
// runs of digits compared by value and letters without regard to case;
// texts equal so far are told apart by case (lower first), then by leading
// zeros (fewer first), then by their bytes, so only equal texts give 0.
int localized_standard_compare(const std::string& a, const std::string& b);

// -[NSURL getResourceValue:forKey:NSURLVolumeIsInternalKey error:] of the file
// URL of a path. The volume is the block device that holds the path; it is
// internal unless the kernel reports that device (or, for a partition, its
// disk) as removable. File systems without a block device are internal.
// False with a description of the error when the path cannot be examined.
bool url_volume_is_internal(const std::string& path, bool& internal, std::string& error_description);

// The removable flag of the block device major:minor in a sysfs tree; false
// when the tree does not know the device.
bool block_device_is_removable(const std::string& sysfs_root, unsigned major_number, unsigned minor_number,
                               bool& removable);

// -[NSFileManager URLsForDirectory:NSDesktopDirectory inDomains:NSUserDomainMask]:
// the Desktop folder under the stand-in's root; empty without a root.
std::vector<Url> urls_for_desktop_directory();

// -[NSFileManager containerURLForSecurityApplicationGroupIdentifier:]: the
// group's container, root_dir() + "/Library/Group Containers/" + the group,
// made (0700) when it does not exist, as the system does. None for a group
// that is not a single name of letters, digits, '.', '-' and '_', or when the
// folder cannot be made.
boost::optional<Url> container_url_for_security_application_group_identifier(const std::string& group);

// -[NSURL URLByAppendingPathComponent:] of a file URL (one or more components);
// -[NSString stringByRemovingPercentEncoding] of a URL text (none when an
// escape does not stand for UTF-8 text).
Url url_by_appending_path_component(const Url& url, const std::string& component);
boost::optional<std::string> string_by_removing_percent_encoding(const std::string& text);

// -[NSData writeToFile:atomically:YES]: the data goes to a new file beside
// the path that is then renamed over it (mode 0644 less the umask).
bool data_write_to_file_atomically(const std::string& data, const std::string& path);

// [[NSBundle mainBundle] resourcePath] and builtInPlugInsPath: the Resources
// and PlugIns folders beside the folder of the running program (its
// Contents/MacOS folder in a bundle); "" when the program is unknown.
std::string main_bundle_resource_path();
std::string main_bundle_built_in_plugins_path();

// Security-scoped bookmarks. The data is this stand-in's own small format:
// "lvxbookmark1", device, inode and absolute path, separated by NUL bytes.
// -[NSURL bookmarkDataWithOptions:...]: none when the path does not exist.
boost::optional<std::string> bookmark_data_with_path(const std::string& path);

// +[NSURL URLByResolvingBookmarkData:options:relativeToURL:bookmarkDataIsStale:error:]:
// the file URL of the bookmarked path; stale when the path now names another
// file. None, with a description, for data that is no bookmark or whose file
// is gone.
boost::optional<Url> url_by_resolving_bookmark_data(const std::string& data, unsigned long options, bool& is_stale,
                                                    std::string& error_description);

// -[NSURL startAccessingSecurityScopedResource] / stop...: the stand-in keeps
// the URLs in use in a record under its root folder, one entry per start.
bool start_accessing_security_scoped_resource(const Url& url);
void stop_accessing_security_scoped_resource(const Url& url);
std::vector<std::string> security_scoped_resources_in_use();

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
