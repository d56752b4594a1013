#include "weburl/request_signature.h"

#include <cstring>

#include <openssl/evp.h>

#include "base/util.h"

namespace quendra {
namespace drovik {
namespace weburl {

namespace {

std::string up_to_zero(const std::string& text) { return std::string(text.c_str(), std::strlen(text.c_str())); }

}  // namespace

std::string sha1_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr) != 1) {
        return std::string();
    }
    return base::util::bin_to_str(digest, static_cast<int>(length));
}

std::string request_signature(const std::string& qxuss, const std::string& uk, const std::string& sign_key,
                              long long server_time, const std::string& devuid) {
    std::string message = sha1_hex(qxuss);
    message += up_to_zero(uk);
    message += up_to_zero(sign_key);
    message += std::to_string(server_time);
    message += up_to_zero(devuid);
    return sha1_hex(message);
}

std::string mask_request_signature(const std::string& url) {
    std::string out = url;
    size_t from = 0;
    while ((from = out.find("rand=", from)) != std::string::npos) {
        bool parameter_start = from == 0 || out[from - 1] == '?' || out[from - 1] == '&';
        from += 5;
        if (!parameter_start) {
            continue;
        }
        size_t end = out.find('&', from);
        out.replace(from, (end == std::string::npos ? out.size() : end) - from, "***");
    }
    return out;
}

}  // namespace weburl
}  // namespace drovik
}  // namespace quendra
