#ifndef LUMIVEX_BASE_SERVICE_ROOTS_H
#define LUMIVEX_BASE_SERVICE_ROOTS_H

// Built-in roots of the cloud service; settings may replace them.

namespace quendra {
namespace drovik {
namespace base {

// Root of the service's HTTPS requests, ending in "/" since request paths are
// appended to it directly. Its host is the default cookie domain.
constexpr char kDrovikHttpsRoot[] = "https://drovik.quendra.com/";

}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
