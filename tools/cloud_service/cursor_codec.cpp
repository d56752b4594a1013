#include "cursor_codec.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>
#include <string>

namespace lumivex_cloud {

namespace {

const size_t kMacBytes = 8;
const size_t kPayloadBytes = 9;  // the listing and a 64-bit position

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64url(const std::string& bytes) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (unsigned char byte : bytes) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += kAlphabet[(bits >> count) & 63];
        }
    }
    if (count > 0) {
        out += kAlphabet[(bits << (6 - count)) & 63];
    }
    return out;
}

bool from_base64url(const std::string& text, std::string* bytes) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const char* found = c == '\0' ? nullptr : std::char_traits<char>::find(kAlphabet, 64, c);
        if (found == nullptr) {
            return false;
        }
        bits = (bits << 6) | static_cast<unsigned>(found - kAlphabet);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    *bytes = out;
    return true;
}

}  // namespace

CursorCodec::CursorCodec(int count, uint32_t seed) {
    const std::string identity = "lumivex stand-in library " + std::to_string(count) + " " + std::to_string(seed);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(identity.data(), identity.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    _key.assign(reinterpret_cast<const char*>(digest), size);
}

std::string CursorCodec::mac(const std::string& payload) const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (HMAC(EVP_sha256(), _key.data(), static_cast<int>(_key.size()),
             reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), digest, &size) == nullptr) {
        throw std::runtime_error("HMAC failed");
    }
    return std::string(reinterpret_cast<const char*>(digest), kMacBytes);
}

std::string CursorCodec::encode(Listing listing, uint64_t position) const {
    std::string payload(1, static_cast<char>(listing));
    for (int shift = 56; shift >= 0; shift -= 8) {
        payload += static_cast<char>((position >> shift) & 0xFF);
    }
    return base64url(payload + mac(payload));
}

bool CursorCodec::decode(const std::string& cursor, Listing listing, uint64_t* position) const {
    std::string bytes;
    if (!from_base64url(cursor, &bytes) || bytes.size() != kPayloadBytes + kMacBytes ||
        bytes[0] != static_cast<char>(listing) || base64url(bytes) != cursor) {
        return false;
    }
    const std::string payload = bytes.substr(0, kPayloadBytes);
    const std::string expected = mac(payload);
    if (CRYPTO_memcmp(expected.data(), bytes.data() + kPayloadBytes, kMacBytes) != 0) {
        return false;
    }
    uint64_t value = 0;
    for (size_t i = 1; i < kPayloadBytes; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    *position = value;
    return true;
}

}  // namespace lumivex_cloud
