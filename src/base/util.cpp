#include "base/util.h"

#include <time.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <sstream>

#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rc4.h>
#include <zlib.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/locale/encoding.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "base/create_pc_guid.h"
#include "base/log.h"
#include "base/platform_api_mac.h"
#include "base/seams.h"

namespace quendra {
namespace drovik {
namespace base {
namespace util {

namespace {

using boost::property_tree::ptree;

// The escapes of the property-tree JSON writer: '"', '\', '/' and control
// characters; bytes from 0x80 up (UTF-8) pass through unchanged.
void append_json_string(std::string& out, const std::string& text) {
    static const char hexdigits[] = "0123456789ABCDEF";
    out += '"';
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hexdigits[c >> 4];
                    out += hexdigits[c & 0x0F];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

bool is_array(const ptree& node) { return !node.empty() && node.count(std::string()) == node.size(); }

void write_json_node(std::string& out, const ptree& node, bool root) {
    if (!node.empty() && !node.data().empty()) {
        throw std::runtime_error("ptree contains data that cannot be represented in JSON format");
    }
    if (root && node.empty()) {
        if (!node.data().empty()) {
            throw std::runtime_error("ptree contains data that cannot be represented in JSON format");
        }
        out += "{}";
        return;
    }
    if (node.empty()) {
        append_json_string(out, node.data());
        return;
    }
    bool array = is_array(node);
    out += array ? '[' : '{';
    bool first = true;
    for (const auto& child : node) {
        if (!first) {
            out += ',';
        }
        first = false;
        if (!array) {
            append_json_string(out, child.first);
            out += ':';
        }
        write_json_node(out, child.second, false);
    }
    out += array ? ']' : '}';
}

}  // namespace

std::string convert_ptree_to_string(const ptree& tree) {
    try {
        std::string out;
        write_json_node(out, tree, true);
        return out;
    } catch (const std::exception& e) {
        internal_log(64, "convert_ptree_to_string exception[%s]", e.what());
        return std::string();
    }
}

std::string convert_vector_ptree_to_string(const std::vector<ptree>& trees) {
    std::string out = "[";
    bool any = false;
    for (const auto& tree : trees) {
        std::string text = convert_ptree_to_string(tree);
        if (text.empty()) {
            continue;
        }
        if (any) {
            out += ',';
        }
        out += text;
        any = true;
    }
    out += ']';
    return out;
}

bool convert_string_to_ptree(const std::string& text, ptree& out, std::string* error) {
    out.clear();
    if (text.empty()) {
        return true;
    }
    try {
        std::istringstream in(text);
        ptree parsed;
        boost::property_tree::read_json(in, parsed);
        out.swap(parsed);
        return true;
    } catch (const std::exception& e) {
        internal_log(64, "convert_string_to_ptree parse data exception[length %zu][%s]", text.size(), e.what());
        if (error != nullptr) {
            *error = e.what();
        }
        return false;
    }
}

ptree convert_string_to_ptree(const std::string& text) {
    ptree tree;
    convert_string_to_ptree(text, tree, nullptr);
    return tree;
}

bool convert_ptrees_to_vector(const ptree& tree, std::vector<ptree>& out) {
    try {
        for (const auto& child : tree) {
            out.push_back(child.second);
        }
        return true;
    } catch (const std::exception& e) {
        internal_log(64, "convert_ptrees_to_vector exception[%s]", e.what());
        return false;
    }
}

std::vector<std::string> split_string(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string current;
    for (char c : text) {
        if (c == separator) {
            if (!current.empty()) {
                pieces.push_back(current);
                current.clear();
            }
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        pieces.push_back(current);
    }
    return pieces;
}

void string_replace(std::string& text, const char* pattern, const char* replacement) {
    if (pattern == nullptr || replacement == nullptr || text.empty()) {
        return;
    }
    size_t pattern_len = std::strlen(pattern);
    if (pattern_len == 0) {
        return;
    }
    size_t replacement_len = std::strlen(replacement);
    size_t pos = 0;
    while ((pos = text.find(pattern, pos, pattern_len)) != std::string::npos) {
        text.replace(pos, pattern_len, replacement, replacement_len);
        pos += replacement_len;
    }
}

bool has_special_character(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    char separator = platform::get_file_system_separator();
    std::vector<std::string> components = split_string(path, separator);
    static const char special[] = "/\\:*?\"<>|";
    for (size_t i = 0; i < components.size(); ++i) {
        if (separator == '\\' && i == 0) {
            continue;
        }
        if (components[i].find_first_of(special) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string to_lower_utf8(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string convert_to_system_encoding(std::string utf8_text) {
    if (platform::get_system_encoding() != "GBK") {
        return utf8_text;
    }
    try {
        return boost::locale::conv::between(utf8_text, "GBK", "UTF-8", boost::locale::conv::skip);
    } catch (const std::exception& e) {
        internal_log(64, "convert_to_system_encoding error exception[%s]", e.what());
        return utf8_text;
    }
}

std::string convert_from_system_encoding(std::string system_text) {
    if (platform::get_system_encoding() != "GBK") {
        return system_text;
    }
    try {
        return boost::locale::conv::between(system_text, "UTF-8", "GBK", boost::locale::conv::skip);
    } catch (const std::exception& e) {
        internal_log(64, "convert_from_system_encoding error exception[%s]", e.what());
        return system_text;
    }
}

int string_cpy(std::string text, char** out, int* out_len) {
    if (text.empty()) {
        if (out_len != nullptr) {
            *out_len = 0;
        }
        return 0;
    }
    LVX_CHECK_RETURN(out != nullptr && out_len != nullptr, 7);
    char* buffer = new char[text.size() + 1]();
    std::memcpy(buffer, text.data(), text.size());
    *out = buffer;
    *out_len = static_cast<int>(text.size());
    return 0;
}

std::string& append_query_field(std::string& list, unsigned flags, unsigned mask, const std::string& field,
                                bool* first) {
    if ((flags & mask) == 0) {
        return list;
    }
    if (first != nullptr && *first) {
        *first = false;
    } else {
        list += ", ";
    }
    list += field;
    return list;
}

std::string url_encode(const std::string& text) {
    std::string out;
    if (text.empty()) {
        return out;
    }
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += bin_to_str(&c, 1);
        // A GBK lead byte takes its trail byte along, even when that is a letter.
        if (c >= 0x82 && c <= 0xFD && i + 1 < text.size()) {
            unsigned char next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x42) {
                out += '%';
                out += bin_to_str(&next, 1);
                ++i;
            }
        }
    }
    return out;
}

namespace {
bool is_hex_digit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
}  // namespace

std::string url_decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && is_hex_digit(static_cast<unsigned char>(text[i + 1])) &&
                   is_hex_digit(static_cast<unsigned char>(text[i + 2]))) {
            unsigned char high = static_cast<unsigned char>(text[i + 1]);
            unsigned char low = static_cast<unsigned char>(text[i + 2]);
            out += static_cast<char>((from_hex(high) << 4) | from_hex(low));
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

unsigned char from_hex(const unsigned char& digit) {
    if (digit >= '0' && digit <= '9') {
        return static_cast<unsigned char>(digit - '0');
    }
    if (digit >= 'A' && digit <= 'F') {
        return static_cast<unsigned char>(digit - 'A' + 10);
    }
    if (digit >= 'a' && digit <= 'f') {
        return static_cast<unsigned char>(digit - 'a' + 10);
    }
    return 0;
}

std::string bin_to_str(unsigned char* bytes, int length) {
    if (bytes == nullptr || length <= 0) {
        return std::string();
    }
    return to_lower_hex_string(reinterpret_cast<const char*>(bytes), static_cast<unsigned long>(length));
}

std::string to_lower_hex_string(const char* bytes, unsigned long length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    if (bytes == nullptr) {
        return out;
    }
    out.reserve(length * 2);
    for (unsigned long i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

long long get_min(long long a, long long b) { return a < b ? a : b; }

// ---- Digests, ciphers and encodings ------------------------------------------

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
        internal_log(64, "%s key shorter than 32 bytes or iv shorter than 16", who);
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
        internal_log(64, "AES_set_encrypt_key fail");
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
        internal_log(64, "base64_encode_no_cr len is 0");
        return new (std::nothrow) char[1]();
    }
    try {
        BufferOwner owner;
        base64_encode_no_cr(owner.get(), data, length);
        char* out = new char[static_cast<size_t>(owner.get()->offset) + 1]();
        std::memcpy(out, owner.get()->data, static_cast<size_t>(owner.get()->offset));
        return out;
    } catch (const std::exception& e) {
        internal_log(64, "base64_encode_no_cr error: %s", e.what());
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
        internal_log(64, "AES_set_encrypt_key param empty");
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
        internal_log(64, "aes_decrypt param empty");
        return std::string();
    }
    if (!aes_arguments_usable(key, iv, "aes_decrypt")) {
        return std::string();
    }
    if (base64_text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        internal_log(64, "aes_decrypt base64_decode error");
        return std::string();
    }
    int length = 0;
    std::unique_ptr<char[]> decoded(base64_decode(base64_text.data(), static_cast<int>(base64_text.size()), &length));
    if (!decoded) {
        internal_log(64, "aes_decrypt base64_decode error");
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
            internal_log(64, "rc4_crypt key empty");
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

// ---- Device identifier, time stamps and settings -----------------------------

std::string get_device_id(bool use_random) {
    static const char prefix[] = "QXIMXV2-O_";
    std::string guid;
    platform::CreatePCGuid::get_pc_guid(guid, use_random);
    std::string middle;
    if (use_random) {
        for (char c : generate_uuid_text()) {
            if (c != '-') {
                middle += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        middle = middle.substr(0, 24) + "00000000";
    } else {
        middle.assign(32, '0');
    }
    std::string text = prefix + middle + "-" + guid;
    unsigned long crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    char crc_text[9] = {0};
    std::snprintf(crc_text, sizeof(crc_text), "%08X", static_cast<unsigned>(crc));
    return prefix + middle.substr(0, 24) + crc_text + "-" + guid;
}

long long get_timestamp(const std::string& date) {
    if (date.empty()) {
        return 0;
    }
    try {
        namespace pt = boost::posix_time;
        // Read as UTC: the text names GMT, whatever the machine's zone is.
        std::istringstream in(date);
        in.imbue(std::locale(std::locale::classic(), new pt::time_input_facet("%a, %d %b %Y %H:%M:%S GMT")));
        pt::ptime when(pt::not_a_date_time);
        in >> when;
        if (in.fail() || when.is_special()) {
            return 0;
        }
        return (when - pt::ptime(boost::gregorian::date(1970, 1, 1))).total_seconds();
    } catch (const std::exception& e) {
        internal_log(64, "get_timestamp error, msg:%s", e.what());
        return 0;
    }
}

long long get_timestamp() {
    const long long day_ms = 86400000LL;
    long long now_ms = seams::wall_now_ms();
    time_t seconds = static_cast<time_t>(now_ms / 1000);
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr) {
        internal_log(64, "get_timestamp error, msg:%s", "localtime_r failed");
        return 0;
    }
    long long local_ms = now_ms + static_cast<long long>(local.tm_gmtoff) * 1000;
    return ((local_ms % day_ms) + day_ms) % day_ms;
}

namespace {

template <typename Number>
bool setting_number(const std::string& section, const std::string& key, Number& value) {
    boost::optional<std::string> text = seams::settings_value(section, key);
    if (!text) {
        return false;
    }
    try {
        value = boost::lexical_cast<Number>(*text);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        internal_log(48, "setting %s.%s is not a number", section.c_str(), key.c_str());
        return false;
    }
}

}  // namespace

bool get_app_setting_value_by_key(const std::string& section, const std::string& key, std::string& value, bool flag) {
    (void)flag;
    boost::optional<std::string> text = seams::settings_value(section, key);
    if (!text) {
        return false;
    }
    value = *text;
    return true;
}

bool get_app_setting_value_by_key(const std::string& section, const std::string& key, int& value) {
    return setting_number(section, key, value);
}

bool get_app_setting_value_by_key(const std::string& section, const std::string& key, long long& value) {
    return setting_number(section, key, value);
}

bool get_app_setting_value_by_key(const std::string& section, const std::string& key, bool& value) {
    boost::optional<std::string> text = seams::settings_value(section, key);
    if (!text) {
        return false;
    }
    if (*text == "true" || *text == "1") {
        value = true;
        return true;
    }
    if (*text == "false" || *text == "0") {
        value = false;
        return true;
    }
    internal_log(48, "setting %s.%s is not a boolean", section.c_str(), key.c_str());
    return false;
}

bool set_app_setting_value_by_key(const std::string&, const std::string&, const std::string&) { return false; }
bool set_app_setting_value_by_key(const std::string&, const std::string&, const char*) { return false; }
bool set_app_setting_value_by_key(const std::string&, const std::string&, int) { return false; }
bool set_app_setting_value_by_key(const std::string&, const std::string&, long long) { return false; }
bool set_app_setting_value_by_key(const std::string&, const std::string&, bool) { return false; }
bool save_app_setting_data() { return false; }
bool get_personal_setting_value_by_key(const std::string&, const std::string&, std::string&) { return false; }
bool get_personal_setting_value_by_key(const std::string&, const std::string&, int&) { return false; }
bool get_personal_setting_value_by_key(const std::string&, const std::string&, long long&) { return false; }
bool get_personal_setting_value_by_key(const std::string&, const std::string&, bool&) { return false; }
bool set_personal_setting_value_by_key(const std::string&, const std::string&, const std::string&) { return false; }
bool set_personal_setting_value_by_key(const std::string&, const std::string&, const char*) { return false; }
bool set_personal_setting_value_by_key(const std::string&, const std::string&, int) { return false; }
bool set_personal_setting_value_by_key(const std::string&, const std::string&, long long) { return false; }
bool set_personal_setting_value_by_key(const std::string&, const std::string&, bool) { return false; }
bool save_personal_setting_data() { return false; }

void check_app_version() {}

void set_prestart_param(bool) {}

bool is_image_type(const std::string&) { return false; }

bool is_video_type(const std::string&) { return false; }

bool is_belongs_to_safebox(const std::string&) { return true; }

}  // namespace util
}  // namespace base
}  // namespace drovik
}  // namespace quendra
