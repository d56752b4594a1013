#ifndef LUMIVEX_UTILITY_UTILITY_H
#define LUMIVEX_UTILITY_UTILITY_H

#include <string>

#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace utility {

// Creates the directory and, first, its missing parents. 7 for an empty path;
// 0 when the path exists (as anything) or was created; 1 otherwise.
BrowserCode create_dir(const std::string& path);

}  // namespace utility
}  // namespace drovik
}  // namespace quendra

#endif
