#ifndef LUMIVEX_WEBURL_REQUEST_SIGNATURE_H
#define LUMIVEX_WEBURL_REQUEST_SIGNATURE_H

#include <string>

namespace quendra {
namespace drovik {
namespace weburl {

// SHA-1 of the bytes as 40 lower-case hex digits; empty if the digest fails.
std::string sha1_hex(const std::string& bytes);

// The "rand" value of a signed request: the SHA-1 of, in this order, the
// SHA-1 of the session cookie value, the user id, the decrypted signing key,
// the server time in decimal and the device id. Each of the last four enters
// up to its first zero byte, which only the decrypted key can hold.
std::string request_signature(const std::string& qxuss, const std::string& uk, const std::string& sign_key,
                              long long server_time, const std::string& devuid);

// The URL with the value of its "rand" parameter replaced, for log lines.
std::string mask_request_signature(const std::string& url);

}  // namespace weburl
}  // namespace drovik
}  // namespace quendra

#endif
