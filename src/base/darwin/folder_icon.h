#ifndef LUMIVEX_BASE_DARWIN_FOLDER_ICON_H
#define LUMIVEX_BASE_DARWIN_FOLDER_ICON_H

// The on-disk form in which the Finder keeps a folder's custom icon: a file
// "Icon\r" inside the folder that holds the icon and is itself invisible, and
// the folder's has-custom-icon flag. Both flags live in the FinderInfo
// extended attribute ("com.apple.FinderInfo", 32 bytes, the Finder flags
// big-endian at offset 8). On macOS the icon is an icns resource in the
// resource fork of "Icon\r"; here the icns data is the file's content.

#include <cstdint>
#include <string>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

extern const char folder_icon_file_name[];  // "Icon\r"
extern const char finder_info_attribute[];  // "com.apple.FinderInfo"
const uint16_t finder_flag_has_custom_icon = 0x0400;
const uint16_t finder_flag_is_invisible = 0x4000;

// Writes the icon file (a new one renamed over an earlier one) and sets the
// flags. False when the path is no folder or a file or an attribute cannot
// be written.
bool set_folder_custom_icon(const std::string& folder, const std::string& icns);

// Removes the icon file and clears the folder's flag; true also when it had
// no custom icon.
bool clear_folder_custom_icon(const std::string& folder);

// The Finder flags of a path (0 without FinderInfo); false when the
// attribute cannot be read.
bool read_finder_flags(const std::string& path, uint16_t& flags);

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
