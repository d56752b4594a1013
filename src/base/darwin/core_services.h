#ifndef LUMIVEX_BASE_DARWIN_CORE_SERVICES_H
#define LUMIVEX_BASE_DARWIN_CORE_SERVICES_H

// Gestalt for the three system-version selectors, answered from the numbers
// at the start of the kernel release (uname); a part the release does not
// name is 0.

#include <cstdint>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

typedef int16_t OSErr;
typedef uint32_t OSType;

const OSErr no_err = 0;
const OSErr gestalt_undef_selector_err = -5551;

const OSType gestalt_system_version_major = 0x73797331;    // 'sys1'
const OSType gestalt_system_version_minor = 0x73797332;    // 'sys2'
const OSType gestalt_system_version_bug_fix = 0x73797333;  // 'sys3'

OSErr gestalt(OSType selector, int32_t* response);

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
