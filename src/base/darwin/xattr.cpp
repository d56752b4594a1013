/*
 * Maps Darwin-style extended attribute calls onto the Linux ones. Each function first refuses
 * unsupported arguments with EINVAL, then puts "user." before the name and picks the
 * link-following call or its "l" variant, whose result is returned as it is.
 */
#include "base/darwin/xattr.h"

#include <sys/xattr.h>

#include <cerrno>
#include <string>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

int setxattr(const char* path, const char* name, const void* value, size_t size, uint32_t position, int options) {
    // An option bit outside the three known ones fails here, before the file is touched.
    if (path == nullptr || name == nullptr || *name == '\0' || position != 0 ||
        (options & ~(xattr_nofollow | xattr_create | xattr_replace)) != 0) {
        errno = EINVAL;
        return -1;
    }
    int flags = 0;
    if (options & xattr_create) {
        flags |= XATTR_CREATE;
    }
    if (options & xattr_replace) {
        flags |= XATTR_REPLACE;
    }
    std::string linux_name = std::string("user.") + name;
    if (options & xattr_nofollow) {
        return ::lsetxattr(path, linux_name.c_str(), value, size, flags);
    }
    // The leading "::" reaches the system's function; the plain name would find the one in this
    // namespace, which takes other arguments.
    return ::setxattr(path, linux_name.c_str(), value, size, flags);
}

ssize_t getxattr(const char* path, const char* name, void* value, size_t size, uint32_t position, int options) {
    // Reading accepts the nofollow bit alone: xattr_create, 0x0002, survives the mask ~0x0001 and
    // gives EINVAL.
    if (path == nullptr || name == nullptr || *name == '\0' || position != 0 || (options & ~xattr_nofollow) != 0) {
        errno = EINVAL;
        return -1;
    }
    std::string linux_name = std::string("user.") + name;
    if (options & xattr_nofollow) {
        return ::lgetxattr(path, linux_name.c_str(), value, size);
    }
    return ::getxattr(path, linux_name.c_str(), value, size);
}

int removexattr(const char* path, const char* name, int options) {
    if (path == nullptr || name == nullptr || *name == '\0' || (options & ~xattr_nofollow) != 0) {
        errno = EINVAL;
        return -1;
    }
    std::string linux_name = std::string("user.") + name;
    if (options & xattr_nofollow) {
        return ::lremovexattr(path, linux_name.c_str());
    }
    return ::removexattr(path, linux_name.c_str());
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
