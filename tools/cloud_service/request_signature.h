#ifndef LUMIVEX_TOOLS_CLOUD_SERVICE_REQUEST_SIGNATURE_H
#define LUMIVEX_TOOLS_CLOUD_SERVICE_REQUEST_SIGNATURE_H

// The service's side of the signed query tail: the signing key it hands out
// (RC4 under the user id, then Base64) and the "rand" value it expects.

#include <string>

namespace lumivex_cloud {

// SHA-1 as 40 lower-case hex digits.
std::string sha1_hex(const std::string& bytes);

std::string base64_encode(const std::string& bytes);
// False for text that is not whole standard Base64 (padding included).
bool base64_decode(const std::string& text, std::string* bytes);

// RC4 of `data` under `key`; encrypting and decrypting are the same step.
std::string rc4(const std::string& key, const std::string& data);

// The "sign_key" of the login state for a decrypted key, and back.
std::string encrypt_sign_key(const std::string& uk, const std::string& key);
bool decrypt_sign_key(const std::string& uk, const std::string& sign_key, std::string* key);

// The "rand" of a request signed at `time`: SHA-1 over the SHA-1 of the
// session cookie value, the user id, the decrypted key, the time in decimal
// and the device id, each piece up to its first zero byte.
std::string request_rand(const std::string& qxuss, const std::string& uk, const std::string& key, long long time,
                         const std::string& devuid);

}  // namespace lumivex_cloud

#endif
