#ifndef LUMIVEX_BASE_UTIL_H
#define LUMIVEX_BASE_UTIL_H

#include <list>
#include <string>
#include <vector>

#include <curl/curl.h>

#include <boost/property_tree/ptree.hpp>

#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {
namespace util {

// ---- JSON text and property trees --------------------------------------------
// Compact JSON: no indentation, no trailing newline. Values are JSON strings,
// a node whose children all have empty keys is an array (also at the root).
// Ill-formed UTF-8 in keys and values is written as U+FFFD. Empty string when
// the tree cannot be written as JSON.
std::string convert_ptree_to_string(const boost::property_tree::ptree& tree);

// "[" + the elements' texts joined by "," + "]"; elements that fail are left out.
std::string convert_vector_ptree_to_string(const std::vector<boost::property_tree::ptree>& trees);

// Appends `raw` as the JSON string those writers make of a key or value:
// quoted, with '"', '\', '/' and control characters escaped, ill-formed
// UTF-8 as U+FFFD.
void append_json_string(std::string& out, const std::string& raw);
void append_json_string(std::string& out, const char* raw, size_t length);

// Text that nests arrays and objects deeper than this is unreadable: it is
// refused before the (recursive) property-tree reader sees it, so that no
// outside text can exhaust a queue thread's stack.
const int kMaxJsonDepth = 64;

// Empty tree for empty or unreadable text. The text itself is never logged.
// Every reader of outside JSON text (queries, server answers, documents) goes
// through this one reader.
boost::property_tree::ptree convert_string_to_ptree(const std::string& text);

// The same, telling an unreadable text (false, parser message in *error) from
// a readable one. An empty text reads as an empty tree.
bool convert_string_to_ptree(const std::string& text, boost::property_tree::ptree& out,
                             std::string* error = nullptr);

// The reader under both, for a caller that logs a failure in words of its
// own: nothing is logged, and an empty text is unreadable, as it is to the
// property-tree reader.
bool parse_json_text(const std::string& text, boost::property_tree::ptree& out, std::string* error);

// Appends a copy of every child's subtree, in order; the vector is not cleared.
bool convert_ptrees_to_vector(const boost::property_tree::ptree& tree,
                              std::vector<boost::property_tree::ptree>& out);

// ---- Byte-string helpers -----------------------------------------------------
std::vector<std::string> split_string(const std::string& text, char separator);
void string_replace(std::string& text, const char* pattern, const char* replacement);
bool has_special_character(const std::string& path);
std::string to_lower_utf8(const std::string& text);
// The text after the last path separator; all of it when there is none.
std::string get_file_name(const std::string& path);
std::string convert_to_system_encoding(std::string utf8_text);
std::string convert_from_system_encoding(std::string system_text);
int string_cpy(std::string text, char** out, int* out_len);
std::string& append_query_field(std::string& list, unsigned flags, unsigned mask, const std::string& field,
                                bool* first);
std::string url_encode(const std::string& text);
std::string url_decode(const std::string& text);
unsigned char from_hex(const unsigned char& digit);
std::string bin_to_str(unsigned char* bytes, int length);
std::string to_lower_hex_string(const char* bytes, unsigned long length);
long long get_min(long long a, long long b);
// The characters [begin, end) as a decimal integer: an optional '+' or '-',
// then digits only; false (out untouched) for anything else or a value
// outside low..high.
bool parse_decimal_integer(const std::string& text, size_t begin, size_t end, long long low, long long high,
                           long long& out);

// ---- UTF-8 text -----------------------------------------------------------------
// Well-formed as Unicode defines it: no overlong form, no surrogate, nothing
// beyond U+10FFFF.
bool is_valid_utf8(const std::string& text);
bool is_valid_utf8(const char* text, size_t length);
// Each ill-formed sequence (its maximal subpart) replaced by U+FFFD.
std::string to_valid_utf8(const std::string& text);
// For a text cut at `length` bytes: the length of its longest prefix that
// does not end inside a multi-byte character.
size_t utf8_cut_length(const char* text, size_t length);

// ---- Digests, ciphers and encodings ------------------------------------------
// Buffers returned through char* are new[] arrays; the caller frees them with
// delete[].

// A growable byte buffer over a malloc block, grown 512 bytes at a time.
struct buffer_st {
    char* data;    // the block
    int capacity;  // bytes in the block
    char* ptr;     // where the next byte goes
    int offset;    // bytes written
};
void buffer_new(buffer_st* buffer);
void buffer_add(buffer_st* buffer, char c);
void buffer_delete(buffer_st* buffer);

// 32 lower-case hex characters; "" for an empty text.
std::string md5(const std::string& text);

// Base64 with a line break after the first 72 characters and every 71 after
// that, ending with one more line break.
void base64_encode(buffer_st* buffer, const char* data, int length);
// The same text less its final line break; null for a length of 0 or less.
char* base64_encode(const char* data, int length);
// Base64 on one line.
void base64_encode_no_cr(buffer_st* buffer, const char* data, int length);
// A new empty text for a length of 0 or less.
char* base64_encode_no_cr(const char* data, int length);
// White space and bytes outside the alphabet are skipped; decoding ends after
// a padded group or with the input.
void base64_decode(buffer_st* buffer, const char* data, int length);
// The bytes and a NUL; their count through out_length when given. Null for a
// length of 0 or less.
char* base64_decode(const char* data, int length, int* out_length);

// AES-256-CFB128 with the key's first 32 bytes and the IV's first 16; the
// cipher text travels as line-broken Base64. "" on failure, also for a key or
// IV that is too short.
std::string aes_encrypt(std::string plain_text, std::string key, std::string iv);
std::string aes_decrypt(std::string base64_text, std::string key, std::string iv);
// RC4; the same call encrypts and decrypts.
std::string rc4_crypt(std::string text, std::string key);

// A pseudo-random value in a+1 .. b+1 (both ends possible).
long long get_range_rand(long long a, long long b);
// At least one digit, lower- and upper-case letter and mark; no '"' or '\'.
std::string generate_rand_key(int length);
long generate_random_id();
// A random version-4 UUID as 36 lower-case hex characters and hyphens.
std::string generate_uuid_text();

// ---- libcurl, proxies, login cookies and addresses -----------------------------
// The libcurl proxy kind of a proxy type (NetworkProxyType 1 HTTP, 2 SOCKS4,
// 3 SOCKS5): 0 and the kind; 7 for any other type, curl_type untouched.
BrowserCode convert_proxy_type(int type, int& curl_type);

// Applies a proxy to a handle: host (an IPv6 address is bracketed), port and
// libcurl proxy kind, and the user and password, each only when not empty,
// through libcurl's own options, never inside a proxy URL. With an empty host
// nothing is set. 0; 7 without a handle; 1 when libcurl refuses an option.
// Nothing of the proxy is logged.
BrowserCode set_curl_proxy(CURL* handle, int curl_type, const std::string& host, int port,
                           const std::string& user, const std::string& password);

// Appends the login cookies to out, each scoped to the service's cookie domain
// ("; domain=" and the setting "url"/"cookie_domain", by default the host of
// the built-in HTTPS root), with HTTPENGINE_COOKIE_SEPERATOR between the
// pieces and before the first when out is not empty. Empty cookies are left
// out. 0; 1 when the text cannot be made (out unchanged).
BrowserCode cookie_add_domain(const std::list<std::string>& cookies, std::string& out);

// Whether the text is an IPv6 address (no brackets, no zone).
bool curl_is_ipv6(const std::string& text);

// ---- Device identifier and time stamps ---------------------------------------
std::string get_device_id(bool use_random);

// Seconds since 1970 of an HTTP date ("%a, %d %b %Y %H:%M:%S GMT"), whatever
// the machine's time zone; 0 for an empty or unreadable text.
long long get_timestamp(const std::string& date);
// Milliseconds since the last local midnight.
long long get_timestamp();

// ---- Settings and fixed answers ----------------------------------------------
// The settings lookup: true when the settings document supplies a value of
// the right kind; otherwise false with the value untouched. The string form's
// flag has no effect.
bool get_app_setting_value_by_key(const std::string& section, const std::string& key, std::string& value,
                                  bool flag = false);
bool get_app_setting_value_by_key(const std::string& section, const std::string& key, int& value);
bool get_app_setting_value_by_key(const std::string& section, const std::string& key, long long& value);
bool get_app_setting_value_by_key(const std::string& section, const std::string& key, bool& value);

// Nothing is stored: every setter and saver answers false, the personal
// getters too.
bool set_app_setting_value_by_key(const std::string& section, const std::string& key, const std::string& value);
bool set_app_setting_value_by_key(const std::string& section, const std::string& key, const char* value);
bool set_app_setting_value_by_key(const std::string& section, const std::string& key, int value);
bool set_app_setting_value_by_key(const std::string& section, const std::string& key, long long value);
bool set_app_setting_value_by_key(const std::string& section, const std::string& key, bool value);
bool save_app_setting_data();
bool get_personal_setting_value_by_key(const std::string& section, const std::string& key, std::string& value);
bool get_personal_setting_value_by_key(const std::string& section, const std::string& key, int& value);
bool get_personal_setting_value_by_key(const std::string& section, const std::string& key, long long& value);
bool get_personal_setting_value_by_key(const std::string& section, const std::string& key, bool& value);
bool set_personal_setting_value_by_key(const std::string& section, const std::string& key, const std::string& value);
bool set_personal_setting_value_by_key(const std::string& section, const std::string& key, const char* value);
bool set_personal_setting_value_by_key(const std::string& section, const std::string& key, int value);
bool set_personal_setting_value_by_key(const std::string& section, const std::string& key, long long value);
bool set_personal_setting_value_by_key(const std::string& section, const std::string& key, bool value);
bool save_personal_setting_data();

void check_app_version();
void set_prestart_param(bool value);
bool is_image_type(const std::string& name);
bool is_video_type(const std::string& name);
bool is_belongs_to_safebox(const std::string& path);

}  // namespace util
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
