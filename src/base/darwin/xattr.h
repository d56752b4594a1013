#ifndef LUMIVEX_BASE_DARWIN_XATTR_H
#define LUMIVEX_BASE_DARWIN_XATTR_H

// setxattr, getxattr and removexattr with the Darwin signatures. Darwin
// names need no namespace; here they live in the "user." namespace of the
// Linux file system.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

const int xattr_nofollow = 0x0001;
const int xattr_create = 0x0002;
const int xattr_replace = 0x0004;

// position applies to resource forks only and must be 0.
int setxattr(const char* path, const char* name, const void* value, size_t size, uint32_t position, int options);
// With a null value, the size of the attribute.
ssize_t getxattr(const char* path, const char* name, void* value, size_t size, uint32_t position, int options);
int removexattr(const char* path, const char* name, int options);

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
