#ifndef LUMIVEX_BASE_HTTP_HTTP_LOG_REDACTION_H
#define LUMIVEX_BASE_HTTP_HTTP_LOG_REDACTION_H

#include <cstddef>
#include <string>

namespace quendra {
namespace drovik {
namespace base {
namespace http {

// A libcurl diagnostic piece (text, header in, header out) made fit for the
// log, line by line: the values of Cookie, Set-Cookie, Authorization and
// Proxy-Authorization headers, the rest of libcurl's own lines about cookies
// and every "rand=" query value are replaced by "[redacted]".
std::string redact_curl_debug_piece(const char* data, size_t size);

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
