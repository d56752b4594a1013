#include "base/util.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>

#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rc4.h>

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "base/log.h"
#include "base/platform_api_mac.h"
#include "base/seams.h"

namespace quendra {
namespace drovik {
namespace base {
namespace util {

namespace {

const int g_buffer_step = 512;
const int g_base64_line = 72;
const char g_base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const size_t g_aes_key_size = 32;
const size_t g_aes_iv_size = 16;

// Frees a buffer's block when a wrapper leaves, also by an exception.
class BufferOwner {
public:
    BufferOwner() { std::memset(&_buffer, 0, sizeof(_buffer)); }
    ~BufferOwner() {
        if (_buffer.data != nullptr) {
            buffer_delete(&_buffer);
        }
    }
    BufferOwner(const BufferOwner&) = delete;
    BufferOwner& operator=(const BufferOwner&) = delete;
    buffer_st* get() { return &_buffer; }

private:
    buffer_st _buffer;
};

int base64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// isspace in the "C" locale.
bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void add_line_broken(buffer_st* buffer, char c) {
    buffer_add(buffer, c);
    if (buffer->offset % g_base64_line == 0) {
        buffer_add(buffer, '\n');
    }
}

// The four characters of each group of three bytes, through `emit`.
template <typename Emit>
void base64_groups(buffer_st* buffer, const char* data, int length, Emit emit) {
    for (int i = 0; i < length; i += 3) {
        unsigned b0 = static_cast<unsigned char>(data[i]);
        unsigned b1 = i + 1 < length ? static_cast<unsigned char>(data[i + 1]) : 0;
        unsigned b2 = i + 2 < length ? static_cast<unsigned char>(data[i + 2]) : 0;
        emit(buffer, g_base64_alphabet[b0 >> 2]);
        emit(buffer, g_base64_alphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
        emit(buffer, i + 1 < length ? g_base64_alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=');
        emit(buffer, i + 2 < length ? g_base64_alphabet[b2 & 0x3F] : '=');
    }
}

bool aes_arguments_usable(const std::string& key, const std::string& iv, const char* who) {
    if (key.size() < g_aes_key_size || iv.size() < g_aes_iv_size) {
        internal_log(LOG_CLASS_ERROR, "%s key shorter than 32 bytes or iv shorter than 16", who);
        return false;
    }
    return true;
}

// AES-256-CFB128 over `in`; false when the cipher cannot be set up.
bool aes_256_cfb128(const std::string& in, const std::string& key, const std::string& iv, bool encrypt,
                    std::string& out) {
    if (in.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const unsigned char* key_bytes = reinterpret_cast<const unsigned char*>(key.data());
    const unsigned char* iv_bytes = reinterpret_cast<const unsigned char*>(iv.data());
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cfb128(), nullptr, key_bytes, iv_bytes, encrypt ? 1 : 0) != 1) {
        internal_log(LOG_CLASS_ERROR, "AES_set_encrypt_key fail");
        return false;
    }
    out.assign(in.size(), '\0');
    int written = 0;
    if (!in.empty() &&
        EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(&out[0]), &written,
                         reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) != 1) {
        return false;
    }
    return static_cast<size_t>(written) == in.size();
}

}  // namespace

void buffer_new(buffer_st* buffer) {
    buffer->data = static_cast<char*>(std::malloc(g_buffer_step));
    if (buffer->data == nullptr) {
        throw std::bad_alloc();
    }
    buffer->data[0] = '\0';
    buffer->capacity = g_buffer_step;
    buffer->ptr = buffer->data;
    buffer->offset = 0;
}

void buffer_add(buffer_st* buffer, char c) {
    *buffer->ptr = c;
    ++buffer->ptr;
    ++buffer->offset;
    if (buffer->offset == buffer->capacity) {
        char* grown =
            static_cast<char*>(std::realloc(buffer->data, static_cast<size_t>(buffer->offset) + g_buffer_step));
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        buffer->data = grown;
        buffer->capacity = buffer->offset + g_buffer_step;
        buffer->ptr = buffer->data + buffer->offset;
    }
}

void buffer_delete(buffer_st* buffer) {
    std::free(buffer->data);
    buffer->data = nullptr;
    buffer->capacity = 0;
    buffer->ptr = nullptr;
    buffer->offset = 0;
}

std::string md5(const std::string& text) {
    if (text.empty()) {
        return std::string();
    }
    unsigned char digest[MD5_DIGEST_LENGTH];
    // The request signatures of the service are MD5; OpenSSL 3 deprecates the call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    MD5_CTX ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, text.data(), text.size());
    MD5_Final(digest, &ctx);
#pragma GCC diagnostic pop
    return bin_to_str(digest, MD5_DIGEST_LENGTH);
}

void base64_encode(buffer_st* buffer, const char* data, int length) {
    buffer_new(buffer);
    base64_groups(buffer, data, length, &add_line_broken);
    buffer_add(buffer, '\n');
}

char* base64_encode(const char* data, int length) {
    if (data == nullptr || length <= 0) {
        return nullptr;
    }
    try {
        BufferOwner owner;
        base64_encode(owner.get(), data, length);
        char* out = new char[owner.get()->offset]();
        std::memcpy(out, owner.get()->data, static_cast<size_t>(owner.get()->offset - 1));
        return out;
    } catch (...) {
        return nullptr;
    }
}

void base64_encode_no_cr(buffer_st* buffer, const char* data, int length) {
    buffer_new(buffer);
    base64_groups(buffer, data, length, &buffer_add);
}

char* base64_encode_no_cr(const char* data, int length) {
    if (data == nullptr || length <= 0) {
        internal_log(LOG_CLASS_ERROR, "base64_encode_no_cr len is 0");
        return new (std::nothrow) char[1]();
    }
    try {
        BufferOwner owner;
        base64_encode_no_cr(owner.get(), data, length);
        char* out = new char[static_cast<size_t>(owner.get()->offset) + 1]();
        std::memcpy(out, owner.get()->data, static_cast<size_t>(owner.get()->offset));
        return out;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "base64_encode_no_cr error: %s", e.what());
        return nullptr;
    }
}

void base64_decode(buffer_st* buffer, const char* data, int length) {
    buffer_new(buffer);
    unsigned char group[4];
    int count = 0;
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (is_space(c) || (c != '=' && base64_value(c) < 0)) {
            continue;
        }
        group[count++] = c;
        if (count < 4) {
            continue;
        }
        count = 0;
        unsigned v[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = group[k] == '=' ? 0u : static_cast<unsigned>(base64_value(group[k]));
        }
        buffer_add(buffer, static_cast<char>((v[0] << 2) | (v[1] >> 4)));
        if (group[2] == '=') {
            return;
        }
        buffer_add(buffer, static_cast<char>(((v[1] & 0x0F) << 4) | (v[2] >> 2)));
        if (group[3] == '=') {
            return;
        }
        buffer_add(buffer, static_cast<char>(((v[2] & 0x03) << 6) | v[3]));
    }
}

char* base64_decode(const char* data, int length, int* out_length) {
    if (data == nullptr || length <= 0) {
        return nullptr;
    }
    try {
        BufferOwner owner;
        base64_decode(owner.get(), data, length);
        char* out = new char[static_cast<size_t>(owner.get()->offset) + 1]();
        std::memcpy(out, owner.get()->data, static_cast<size_t>(owner.get()->offset));
        if (out_length != nullptr) {
            *out_length = owner.get()->offset;
        }
        return out;
    } catch (...) {
        return nullptr;
    }
}

std::string aes_encrypt(std::string plain_text, std::string key, std::string iv) {
    if (plain_text.empty() || key.empty() || iv.empty()) {
        internal_log(LOG_CLASS_ERROR, "AES_set_encrypt_key param empty");
        return std::string();
    }
    std::string cipher_text;
    if (!aes_arguments_usable(key, iv, "aes_encrypt") || !aes_256_cfb128(plain_text, key, iv, true, cipher_text)) {
        return std::string();
    }
    std::unique_ptr<char[]> text(base64_encode(cipher_text.data(), static_cast<int>(cipher_text.size())));
    return text ? std::string(text.get()) : std::string();
}

std::string aes_decrypt(std::string base64_text, std::string key, std::string iv) {
    if (base64_text.empty() || key.empty() || iv.empty()) {
        internal_log(LOG_CLASS_ERROR, "aes_decrypt param empty");
        return std::string();
    }
    if (!aes_arguments_usable(key, iv, "aes_decrypt")) {
        return std::string();
    }
    if (base64_text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        internal_log(LOG_CLASS_ERROR, "aes_decrypt base64_decode error");
        return std::string();
    }
    int length = 0;
    std::unique_ptr<char[]> decoded(base64_decode(base64_text.data(), static_cast<int>(base64_text.size()), &length));
    if (!decoded) {
        internal_log(LOG_CLASS_ERROR, "aes_decrypt base64_decode error");
        return std::string();
    }
    std::string plain_text;
    if (!aes_256_cfb128(std::string(decoded.get(), static_cast<size_t>(length)), key, iv, false, plain_text)) {
        return std::string();
    }
    return plain_text;
}

std::string rc4_crypt(std::string text, std::string key) {
    // RC4 needs a key of at least one byte; OpenSSL reads past an empty one.
    if (text.empty() || key.empty() || key.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        if (!text.empty()) {
            internal_log(LOG_CLASS_ERROR, "rc4_crypt key empty");
        }
        return std::string();
    }
    std::string out(text.size(), '\0');
    // The peer's protocol is RC4; OpenSSL 3 deprecates the call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    RC4_KEY state;
    RC4_set_key(&state, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    RC4(&state, text.size(), reinterpret_cast<const unsigned char*>(text.data()),
        reinterpret_cast<unsigned char*>(&out[0]));
#pragma GCC diagnostic pop
    return out;
}

long long get_range_rand(long long a, long long b) {
    return a + static_cast<long long>(static_cast<double>(b - a) * seams::next_random() / 2147483647.0) + 1;
}

std::string generate_rand_key(int length) {
    static const char digits[] = "0123456789";
    static const char marks[] = " !#$%&'()*+,-./:;<=>?@[]^_`{|}~";
    std::string key;
    key += digits[seams::next_random() % 10];
    key += static_cast<char>('a' + seams::next_random() % 26);
    key += static_cast<char>('A' + seams::next_random() % 26);
    key += marks[seams::next_random() % 31];
    while (static_cast<int>(key.size()) < length) {
        int value = seams::next_random() % 94;
        // '"' and '\\' would need escaping wherever the key is written.
        if (value == 2 || value == 60) {
            continue;
        }
        key += static_cast<char>(value + 32);
    }
    for (size_t i = 1; i < key.size(); ++i) {
        std::swap(key[i], key[static_cast<size_t>(seams::next_random()) % (i + 1)]);
    }
    if (static_cast<int>(key.size()) != length) {
        LVX_ASSERT_FAIL();
    }
    return key;
}

long generate_random_id() {
    unsigned long long now = static_cast<unsigned long long>(platform::get_now_milliseconds_time());
    unsigned long long tick = static_cast<unsigned long long>(platform::get_tick_count());
    unsigned long long id = (now << 20) | ((tick * 0x10000ULL) & 0xFFFFFULL) |
                            static_cast<unsigned long long>(seams::next_random() & 0x7FFFFFFF);
    return static_cast<long>(id);
}

std::string generate_uuid_text() {
    boost::uuids::uuid id;
    seams::random_bytes(id.data, sizeof(id.data));
    id.data[6] = static_cast<uint8_t>((id.data[6] & 0x0F) | 0x40);
    id.data[8] = static_cast<uint8_t>((id.data[8] & 0x3F) | 0x80);
    return boost::uuids::to_string(id);
}

}  // namespace util
}  // namespace base
}  // namespace drovik
}  // namespace quendra
