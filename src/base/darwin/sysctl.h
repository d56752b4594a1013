#ifndef LUMIVEX_BASE_DARWIN_SYSCTL_H
#define LUMIVEX_BASE_DARWIN_SYSCTL_H

// sysctlbyname for the one name the component reads, "machdep.cpu.brand_string",
// answered from the model name in /proc/cpuinfo. The size protocol is the
// system's: a null oldp asks for the size (text plus its NUL); a buffer that is
// too small gets what fits and ENOMEM. Other names give ENOENT, writes EPERM.

#include <cstddef>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, const void* newp, size_t newlen);

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
