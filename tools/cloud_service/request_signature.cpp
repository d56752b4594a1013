#include "request_signature.h"

#include <openssl/evp.h>
#include <openssl/rc4.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace lumivex_cloud {

namespace {

std::string up_to_zero(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

std::string sha1_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha1(), nullptr) != 1) {
        throw std::runtime_error("SHA-1 failed");
    }
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string base64_encode(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(size));
    return out;
}

bool base64_decode(const std::string& text, std::string* bytes) {
    if (text.empty() || text.size() % 4 != 0) {
        return false;
    }
    std::string out(text.size() / 4 * 3, '\0');
    const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                     reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (size < 0) {
        return false;
    }
    // EVP_DecodeBlock counts the padding as zero bytes.
    size_t length = static_cast<size_t>(size);
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && length > 0; --i) {
        --length;
    }
    out.resize(length);
    *bytes = out;
    return true;
}

// The wire format is RC4; OpenSSL keeps it only as a deprecated call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string rc4(const std::string& key, const std::string& data) {
    RC4_KEY state;
    RC4_set_key(&state, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    std::string out(data.size(), '\0');
    RC4(&state, data.size(), reinterpret_cast<const unsigned char*>(data.data()), reinterpret_cast<unsigned char*>(&out[0]));
    return out;
}
#pragma GCC diagnostic pop

std::string encrypt_sign_key(const std::string& uk, const std::string& key) { return base64_encode(rc4(uk, key)); }

bool decrypt_sign_key(const std::string& uk, const std::string& sign_key, std::string* key) {
    std::string encrypted;
    if (uk.empty() || !base64_decode(sign_key, &encrypted)) {
        return false;
    }
    *key = rc4(uk, encrypted);
    return true;
}

std::string request_rand(const std::string& qxuss, const std::string& uk, const std::string& key, long long time,
                         const std::string& devuid) {
    return sha1_hex(sha1_hex(qxuss) + up_to_zero(uk) + up_to_zero(key) + std::to_string(time) + up_to_zero(devuid));
}

}  // namespace lumivex_cloud
