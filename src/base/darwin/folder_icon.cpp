/*
 * Writes, clears and reads a folder's custom icon as an icon file plus flag bits in the FinderInfo
 * attribute. Setting and clearing both go through change_finder_flags, which reads the whole
 * attribute, alters the two flag bytes and stores the rest back unchanged. No state is held in
 * memory, so each call works from what is on disk.
 */
#include "base/darwin/folder_icon.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/darwin/darwin_root.h"
#include "base/darwin/xattr.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

const char folder_icon_file_name[] = "Icon\r";
const char finder_info_attribute[] = "com.apple.FinderInfo";

namespace {

const size_t g_finder_info_size = 32;
const size_t g_finder_flags_offset = 8;

bool is_folder(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The 32 bytes of FinderInfo; zeros when the path has none.
bool read_finder_info(const std::string& path, unsigned char (&info)[g_finder_info_size]) {
    std::memset(info, 0, sizeof(info));
    // A value shorter than the buffer leaves the zeros from memset in the remaining bytes.
    ssize_t n = getxattr(path.c_str(), finder_info_attribute, info, sizeof(info), 0, 0);
    if (n < 0) {
        return errno == ENODATA;
    }
    return true;
}

bool change_finder_flags(const std::string& path, uint16_t set, uint16_t clear) {
    unsigned char info[g_finder_info_size];
    if (!read_finder_info(path, info)) {
        return false;
    }
    uint16_t flags = static_cast<uint16_t>((info[g_finder_flags_offset] << 8) | info[g_finder_flags_offset + 1]);
    // Clearing comes after setting, so a bit given in both masks ends up cleared. Setting 0x0400
    // on zeros stores 04 at offset 8 and 00 at offset 9.
    flags = static_cast<uint16_t>((flags | set) & ~clear);
    info[g_finder_flags_offset] = static_cast<unsigned char>(flags >> 8);
    info[g_finder_flags_offset + 1] = static_cast<unsigned char>(flags & 0xFF);
    bool empty = true;
    for (unsigned char byte : info) {
        empty = empty && byte == 0;
    }
    // An all-zero value is stored as no attribute; ENODATA counts as success because there was
    // nothing to remove.
    if (empty) {
        return removexattr(path.c_str(), finder_info_attribute, 0) == 0 || errno == ENODATA;
    }
    return setxattr(path.c_str(), finder_info_attribute, info, sizeof(info), 0, 0) == 0;
}

}  // namespace

bool set_folder_custom_icon(const std::string& folder, const std::string& icns) {
    if (!is_folder(folder)) {
        return false;
    }
    std::string icon = folder + "/" + folder_icon_file_name;
    // The rename puts a new file in place, so the invisible flag has to follow the write. The
    // folder's flag comes last and is reached only once the icon file is ready.
    return write_file_atomically(icon, icns, 0644) && change_finder_flags(icon, finder_flag_is_invisible, 0) &&
           change_finder_flags(folder, finder_flag_has_custom_icon, 0);
}

bool clear_folder_custom_icon(const std::string& folder) {
    if (!is_folder(folder)) {
        return false;
    }
    std::string icon = folder + "/" + folder_icon_file_name;
    if (::unlink(icon.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    return change_finder_flags(folder, 0, finder_flag_has_custom_icon);
}

bool read_finder_flags(const std::string& path, uint16_t& flags) {
    unsigned char info[g_finder_info_size];
    if (!read_finder_info(path, info)) {
        return false;
    }
    flags = static_cast<uint16_t>((info[g_finder_flags_offset] << 8) | info[g_finder_flags_offset + 1]);
    return true;
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
