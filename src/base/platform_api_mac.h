#ifndef LUMIVEX_BASE_PLATFORM_API_MAC_H
#define LUMIVEX_BASE_PLATFORM_API_MAC_H

#include <string>

namespace quendra {
namespace drovik {
namespace base {
namespace platform {

char get_file_system_separator();
char get_local_path_seperator();

// The system code page (the locale's character set), "" when unknown.
std::string get_system_encoding();

}  // namespace platform
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
