/*
 * Implements the Foundation-style calls on POSIX files, Boost.Locale and the helpers of
 * darwin_root. Text is checked before use: URL text, percent escapes, Base64 and bookmark data are
 * each validated, and a malformed input yields none instead of a partial result. Paths become URLs
 * through file_url_with_path, which the desktop, container, appending and bookmark functions
 * share, so they escape alike. Security-scoped access is kept in a record on disk, where a stop
 * undoes one start with the same URL text. The one lasting in-memory state is the collation
 * locale, built at the first comparison from the environment.
 */
#include "base/darwin/foundation.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <locale>
#include <vector>

#include <boost/locale/collator.hpp>
#include <boost/locale/generator.hpp>
#include <boost/locale/localization_backend.hpp>

#include "base/darwin/darwin_root.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

const char g_bookmark_magic[] = "lvxbookmark1";
const char g_security_scope_record[] = "security_scoped_resources";

bool is_hex(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a character that is_hex has accepted, since everything else falls through to the last
// return. 'F' gives 'F' - 'A' + 10 = 15.
int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c - 'A' + 10;
}

bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Characters a URL may hold unescaped: unreserved, reserved and '%'.
bool is_url_character(unsigned char c) {
    if (is_alpha(c) || is_digit(c)) {
        return true;
    }
    // strchr also matches the terminating NUL of its list, so a NUL byte must be ruled out
    // separately.
    return std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr && c != '\0';
}

// Characters fileURLWithPath: leaves unescaped in a path.
bool is_path_character(unsigned char c) {
    if (is_alpha(c) || is_digit(c)) {
        return true;
    }
    // Unlike the URL set, this one lacks '%', '?', '#' and the square brackets. A '#' in a file
    // name must become %23, or a parser would end the path there.
    return std::strchr("-._~/!$&'()*+,;=:@", c) != nullptr && c != '\0';
}

// Decodes in a single pass and copies malformed escapes unchanged, so callers that must refuse
// them check first. "%41" becomes 4 * 16 + 1 = 65, 'A'; "%2541" becomes "%41" and is not decoded
// again.
std::string percent_decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_hex(static_cast<unsigned char>(text[i + 1])) &&
            is_hex(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(hex_value(static_cast<unsigned char>(text[i + 1])) * 16 +
                                     hex_value(static_cast<unsigned char>(text[i + 2])));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// "/a/b" gives "/a", "/a" gives "/", and a text without a slash gives "".
std::string parent_dir(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string main_bundle_contents_dir() {
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0 || buffer[0] != '/') {
        return std::string();
    }
    // readlink writes no terminating NUL, so the string is built from the returned length.
    std::string exe(buffer.data(), static_cast<size_t>(n));
    // Two steps up from the program: "/X.app/Contents/MacOS/x" gives "/X.app/Contents". A program
    // in the root or directly in a top-level folder ends at "/", which is reported as no bundle.
    std::string contents = parent_dir(parent_dir(exe));
    return contents == "/" ? std::string() : contents;
}

// On failure the flag keeps the caller's value; url_volume_is_internal relies on this for its
// default.
bool read_flag(const std::string& path, bool& flag) {
    std::ifstream in(path);
    int value = 0;
    if (!(in >> value)) {
        return false;
    }
    flag = value != 0;
    return true;
}

bool parse_decimal(const std::string& text, uint64_t& out) {
    // The largest uint64_t, 18446744073709551615, has 20 digits, so longer texts are refused even
    // if they begin with zeros.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (!is_digit(static_cast<unsigned char>(c))) {
            return false;
        }
        uint64_t next = value * 10 + static_cast<uint64_t>(c - '0');
        // Unsigned arithmetic wraps on overflow, and dividing back exposes it. For
        // 18446744073709551616 the last step wraps to 0, and 0 / 10 differs from
        // 1844674407370955161.
        if (next / 10 != value) {
            return false;
        }
        value = next;
    }
    out = value;
    return true;
}

}  // namespace

std::string home_directory() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit to suggest; the buffer then starts at 1024 bytes and
    // doubles on ERANGE until it has reached 1 MiB.
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        int rc = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr) {
            return std::string();
        }
        // pw_dir points into the local buffer, so the conversion to std::string has to copy it
        // before the buffer goes away.
        return found->pw_dir;
    }
}

bool is_utf8_string(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0) {
            return false;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        // The lead bytes C0 and C1 could only begin overlong two-byte forms. Starting at C2
        // excludes them, which is why the later check covers only the longer forms.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra and must exist; a text that ends in the
        // middle of a sequence is refused before the loop reads past it.
        if (i + extra >= text.size()) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the
            // euro sign.
            cp = (cp << 6) | (next & 0x3F);
        }
        // The lead byte alone does not settle the range: E0 can still start an overlong form, ED a
        // surrogate, and F4 a value above U+10FFFF.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

bool Url::is_file_url() const {
    // The path is already decoded, so a "%00" in the URL text shows up here as a NUL, which would
    // cut the path short in C calls.
    return scheme == "file" && (host.empty() || host == "localhost") && !path.empty() && path[0] == '/' &&
           path.find('\0') == std::string::npos;
}

boost::optional<Url> url_with_string(const std::string& text) {
    if (text.empty()) {
        return boost::none;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!is_url_character(c)) {
            return boost::none;
        }
        if (c == '%' && (i + 2 >= text.size() || !is_hex(static_cast<unsigned char>(text[i + 1])) ||
                         !is_hex(static_cast<unsigned char>(text[i + 2])))) {
            return boost::none;
        }
    }
    Url url;
    url.absolute_string = text;
    size_t pos = 0;
    size_t colon = text.find(':');
    size_t first_delimiter = text.find_first_of("/?#");
    // A colon after the first '/', '?' or '#' belongs to a later part, so "a/b:c" is a relative
    // reference. Without a delimiter, first_delimiter is npos, which is greater than every colon
    // position.
    if (colon != std::string::npos && colon > 0 && colon < first_delimiter &&
        is_alpha(static_cast<unsigned char>(text[0]))) {
        bool scheme_ok = true;
        for (size_t i = 0; i < colon; ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
                scheme_ok = false;
                break;
            }
        }
        // When the prefix is no valid scheme, pos stays 0 and the text is read as a relative
        // reference: "a_b:c" becomes a path as a whole.
        if (scheme_ok) {
            for (size_t i = 0; i < colon; ++i) {
                char c = text[i];
                url.scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            }
            pos = colon + 1;
        }
    }
    if (text.compare(pos, 2, "//") == 0) {
        size_t end = text.find_first_of("/?#", pos + 2);
        if (end == std::string::npos) {
            end = text.size();
        }
        // The authority is kept as written: neither decoded nor lower-cased, and with any user
        // name or port still in it. is_file_url therefore accepts only the exact spelling
        // "localhost".
        url.host = text.substr(pos + 2, end - pos - 2);
        pos = end;
    }
    size_t path_end = text.find_first_of("?#", pos);
    if (path_end == std::string::npos) {
        path_end = text.size();
    }
    url.path = percent_decode(text.substr(pos, path_end - pos));
    return url;
}

Url file_url_with_path(const std::string& path, bool is_directory) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "file://";
    for (char ch : path) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (is_path_character(c)) {
            text += ch;
        } else {
            text += '%';
            text += digits[c >> 4];
            text += digits[c & 0x0F];
        }
    }
    if (is_directory && (path.empty() || path.back() != '/')) {
        text += '/';
    }
    Url url;
    url.absolute_string = text;
    url.scheme = "file";
    url.path = path;
    return url;
}

boost::optional<std::string> data_with_base64_encoded_string(const std::string& text) {
    // An empty text passes this test and yields empty data, which is distinct from none.
    if (text.size() % 4 != 0) {
        return boost::none;
    }
    auto value_of = [](unsigned char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            unsigned char c = static_cast<unsigned char>(text[i + k]);
            // '=' counts as padding only in the third or fourth place of the last group; anywhere
            // else value_of rejects it.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            // Nothing but '=' may follow a '=' within the group, so "QQ=A" is refused.
            if (padding > 0) {
                return boost::none;
            }
            v[k] = value_of(c);
            if (v[k] < 0) {
                return boost::none;
            }
        }
        // Four six-bit values make 24 bits, and each padding character drops one output byte.
        // "QUI=" has the values 16, 20, 8 and 0, giving 0x414200, of which the bytes "AB" are
        // kept.
        uint32_t group = (static_cast<uint32_t>(v[0]) << 18) | (static_cast<uint32_t>(v[1]) << 12) |
                         (static_cast<uint32_t>(v[2]) << 6) | static_cast<uint32_t>(v[3]);
        out += static_cast<char>((group >> 16) & 0xFF);
        if (padding < 2) {
            out += static_cast<char>((group >> 8) & 0xFF);
        }
        if (padding < 1) {
            out += static_cast<char>(group & 0xFF);
        }
    }
    return out;
}

namespace {

// The user's locale as POSIX picks it for collation, without its code page
// (names are UTF-8 whatever the locale's own); "C" and "POSIX" name no
// language and stand for the default, en_US. Digit runs collate by value.
std::string collation_locale_name() {
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    // Cuts the code page and modifier: "de_DE.ISO-8859-1@euro" becomes "de_DE" and is returned as
    // "de_DE.UTF-8@colNumeric=yes". Without either mark, find_first_of returns npos and the name
    // stays whole.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") {
        name = "en_US";
    }
    return name + ".UTF-8@colNumeric=yes";
}

// Made once, at the first compare, and never destroyed: the locale is the
// process's for its life, also for queue threads still comparing at exit.
const std::locale& collation_locale() {
    // Initialization of a local static is thread-safe, so concurrent first compares build one
    // locale. If building throws, the static stays uninitialized and the next compare tries again.
    static const std::locale& locale = *new std::locale([] {
        boost::locale::localization_backend_manager backends =
            boost::locale::localization_backend_manager::global();
        // Selects ICU in this local copy of the manager; the colNumeric keyword in the locale name
        // is ICU's.
        backends.select("icu");
        boost::locale::generator generator(backends);
        return generator(collation_locale_name());
    }());
    return locale;
}

// Fewer leading zeros first, digit run by digit run.
int leading_zeros_order(const std::string& a, const std::string& b) {
    // Lists the zeros that lead each digit run: "a007b10" gives 2 and 0. A run made only of zeros
    // counts all of them.
    auto zero_counts = [](const std::string& text) {
        std::vector<size_t> counts;
        for (size_t i = 0; i < text.size();) {
            if (!is_digit(static_cast<unsigned char>(text[i]))) {
                ++i;
                continue;
            }
            size_t zeros = 0;
            while (i < text.size() && text[i] == '0') {
                ++zeros;
                ++i;
            }
            while (i < text.size() && is_digit(static_cast<unsigned char>(text[i]))) {
                ++i;
            }
            counts.push_back(zeros);
        }
        return counts;
    };
    std::vector<size_t> za = zero_counts(a);
    std::vector<size_t> zb = zero_counts(b);
    // The first differing run decides: "file 01" against "file 1" compares 1 with 0 and returns 1,
    // so "file 1" comes first.
    for (size_t k = 0; k < za.size() && k < zb.size(); ++k) {
        if (za[k] != zb[k]) {
            return za[k] < zb[k] ? -1 : 1;
        }
    }
    return 0;
}

}  // namespace

int localized_standard_compare(const std::string& a, const std::string& b) {
    int order = 0;
    try {
        // The tertiary level weighs letters and digit values over the whole
        // text first, then accents, then case (lower first).
        order = std::use_facet<boost::locale::collator<char> >(collation_locale())
                    .compare(boost::locale::collator_base::tertiary, a, b);
    } catch (const std::exception&) {
        // If the locale cannot be made or the collator throws, the comparison goes on with leading
        // zeros and then bytes, so callers still get an order and no std::exception.
        order = 0;
    }
    if (order == 0) {
        order = leading_zeros_order(a, b);
    }
    if (order == 0) {
        // Equivalent texts that differ still get an order, as Finder gives them.
        order = a.compare(b);
    }
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool block_device_is_removable(const std::string& sysfs_root, unsigned major_number, unsigned minor_number,
                               bool& removable) {
    std::string device = sysfs_root + "/dev/block/" + std::to_string(major_number) + ":" + std::to_string(minor_number);
    // A partition carries no flag of its own; its disk is the folder above.
    return read_flag(device + "/removable", removable) || read_flag(device + "/../removable", removable);
}

bool url_volume_is_internal(const std::string& path, bool& internal, std::string& error_description) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        error_description = "The file \"" + path + "\" couldn't be opened because there is no such file.";
        return false;
    }
    bool removable = false;
    // On Linux, major number 0 marks file systems without a block device, such as tmpfs. The
    // result of the lookup is not needed: for an unknown device, removable stays false and the
    // volume counts as internal.
    if (major(st.st_dev) != 0) {
        block_device_is_removable("/sys", major(st.st_dev), minor(st.st_dev), removable);
    }
    internal = !removable;
    return true;
}

std::vector<Url> urls_for_desktop_directory() {
    std::string root = root_dir();
    if (root.empty()) {
        return std::vector<Url>();
    }
    // A root of "/" is replaced by "" so that the path does not begin with two slashes. The folder
    // is neither created nor checked for existence.
    return {file_url_with_path((root == "/" ? std::string() : root) + "/Desktop", true)};
}

boost::optional<Url> container_url_for_security_application_group_identifier(const std::string& group) {
    // Refusing a leading dot excludes "." and "..", and the loop below admits no slash, so the
    // group is always a single component below "Group Containers".
    if (group.empty() || group.size() > 255 || group[0] == '.') {
        return boost::none;
    }
    for (char c : group) {
        if (!is_alpha(static_cast<unsigned char>(c)) && !is_digit(static_cast<unsigned char>(c)) && c != '.' &&
            c != '-' && c != '_') {
            return boost::none;
        }
    }
    std::string root = root_dir();
    if (root.empty()) {
        return boost::none;
    }
    std::string container = (root == "/" ? std::string() : root) + "/Library/Group Containers/" + group;
    if (!make_private_dir(container)) {
        return boost::none;
    }
    return file_url_with_path(container, true);
}

Url url_by_appending_path_component(const Url& url, const std::string& component) {
    std::string path = url.path;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    std::string tail = component;
    // Leading slashes are dropped because one separator is already in place: "/a/" and "/b" give
    // "/a/b". Slashes inside the component stay, which allows several components at once.
    while (!tail.empty() && tail.front() == '/') {
        tail.erase(tail.begin());
    }
    // The decoded path is escaped anew, and the result is a file URL whatever scheme and host the
    // given one had.
    return file_url_with_path(path + tail, false);
}

boost::optional<std::string> string_by_removing_percent_encoding(const std::string& text) {
    // Checked before decoding because percent_decode lets malformed escapes through as plain text.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && (i + 2 >= text.size() || !is_hex(static_cast<unsigned char>(text[i + 1])) ||
                               !is_hex(static_cast<unsigned char>(text[i + 2])))) {
            return boost::none;
        }
    }
    std::string decoded = percent_decode(text);
    // Well-formed escapes can still produce bytes that are not text: "%FF" is refused here, and so
    // is "%00".
    if (!is_utf8_string(decoded)) {
        return boost::none;
    }
    return decoded;
}

bool data_write_to_file_atomically(const std::string& data, const std::string& path) {
    return write_file_atomically(path, data, 0644);
}

std::string main_bundle_resource_path() {
    std::string contents = main_bundle_contents_dir();
    return contents.empty() ? std::string() : contents + "/Resources";
}

std::string main_bundle_built_in_plugins_path() {
    std::string contents = main_bundle_contents_dir();
    return contents.empty() ? std::string() : contents + "/PlugIns";
}

boost::optional<std::string> bookmark_data_with_path(const std::string& path) {
    struct stat st;
    // The bookmark records device and inode besides the path, so the file must exist now. stat
    // follows symbolic links, so the identity is that of the target.
    if (path.empty() || path[0] != '/' || !is_utf8_string(path) || stat(path.c_str(), &st) != 0) {
        return boost::none;
    }
    std::string data(g_bookmark_magic);
    // NUL can separate the fields because the numbers are decimal digits and is_utf8_string has
    // refused a path that contains one.
    data += '\0';
    data += std::to_string(static_cast<uint64_t>(st.st_dev));
    data += '\0';
    data += std::to_string(static_cast<uint64_t>(st.st_ino));
    data += '\0';
    data += path;
    return data;
}

boost::optional<Url> url_by_resolving_bookmark_data(const std::string& data, unsigned long /*options*/, bool& is_stale,
                                                    std::string& error_description) {
    // The options are not looked at: resolution never shows a user interface
    // or mounts a volume here.
    std::vector<std::string> fields;
    size_t start = 0;
    // Splits at the first three NULs only and takes the rest as the path; a further NUL there is
    // caught by is_utf8_string.
    for (int k = 0; k < 3; ++k) {
        size_t nul = data.find('\0', start);
        if (nul == std::string::npos) {
            break;
        }
        fields.push_back(data.substr(start, nul - start));
        start = nul + 1;
    }
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string path = start < data.size() ? data.substr(start) : std::string();
    // The field count is tested first, since the later conditions index fields.
    if (fields.size() != 3 || fields[0] != g_bookmark_magic || !parse_decimal(fields[1], device) ||
        !parse_decimal(fields[2], inode) || path.empty() || path[0] != '/' || !is_utf8_string(path)) {
        error_description = "The file couldn't be opened because it isn't in the correct format.";
        return boost::none;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error_description = "The file couldn't be opened because it doesn't exist.";
        return boost::none;
    }
    // Compares identity, not content: a file replaced by renaming another over it has a new inode,
    // so the bookmark still resolves but is stale. is_stale is written only on success,
    // error_description only on failure.
    is_stale = static_cast<uint64_t>(st.st_dev) != device || static_cast<uint64_t>(st.st_ino) != inode;
    return file_url_with_path(path, S_ISDIR(st.st_mode));
}

bool start_accessing_security_scoped_resource(const Url& url) {
    if (!url.is_file_url()) {
        return false;
    }
    // Both functions that build a Url leave no raw line break in absolute_string, as a record
    // entry requires. Two starts add two entries and need two stops.
    return append_record(g_security_scope_record, url.absolute_string);
}

void stop_accessing_security_scoped_resource(const Url& url) {
    remove_record(g_security_scope_record, url.absolute_string);
}

std::vector<std::string> security_scoped_resources_in_use() { return read_records(g_security_scope_record); }

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
