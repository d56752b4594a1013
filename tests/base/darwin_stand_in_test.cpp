#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/darwin/core_services.h"
#include "base/darwin/darwin_root.h"
#include "base/darwin/foundation.h"
#include "base/darwin/mach_time.h"
#include "base/darwin/net_if.h"
#include "base/darwin/sysctl.h"
#include "base/seams_for_testing.h"
#include "support/namespaces.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

TEST(DarwinFoundation, UrlWithString) {
    struct {
        const char* text;
        bool valid;
        const char* scheme;
        const char* host;
        const char* path;
        bool file;
    } cases[] = {
        {"file:///tmp/a%20b", true, "file", "", "/tmp/a b", true},
        {"FILE://localhost/x?q#f", true, "file", "localhost", "/x", true},
        {"file://host/x", true, "file", "host", "/x", false},
        {"file:relative", true, "file", "", "relative", false},
        {"https://example.com:8080/p/q", true, "https", "example.com:8080", "/p/q", false},
        {"dir/name", true, "", "", "dir/name", false},
        {"file:///nul%00", true, "file", "", nullptr, false},
        {"", false, "", "", "", false},
        {"file:///a b", false, "", "", "", false},
        {"file:///a%2", false, "", "", "", false},
        {"file:///a%zz", false, "", "", "", false},
        {"file:///\xe4\xb8\xad", false, "", "", "", false},
        {"file:///a\"b", false, "", "", "", false},
        {"file:///a\tb", false, "", "", "", false},
    };
    for (const auto& c : cases) {
        boost::optional<base::darwin::Url> url = base::darwin::url_with_string(c.text);
        // An ASSERT, because the lines below read through the optional whenever the row calls for
        // a valid URL.
        ASSERT_EQ(c.valid, static_cast<bool>(url)) << c.text;
        if (!url) {
            continue;
        }
        EXPECT_EQ(c.text, url->absolute_string);
        EXPECT_EQ(c.scheme, url->scheme) << c.text;
        EXPECT_EQ(c.host, url->host) << c.text;
        // A null path marks the row whose decoded path is not compared. Comparing a string with a
        // null pointer would be undefined.
        if (c.path != nullptr) {
            EXPECT_EQ(c.path, url->path) << c.text;
        }
        EXPECT_EQ(c.file, url->is_file_url()) << c.text;
    }
    // Takes a raw path, so "%" and "#" are ordinary characters and must be escaped. Otherwise "#"
    // would start a fragment and the way back on the next lines would lose it.
    base::darwin::Url file = base::darwin::file_url_with_path("/a b/\xe4\xb8\xad%#", false);
    EXPECT_EQ("file:///a%20b/%E4%B8%AD%25%23", file.absolute_string);
    EXPECT_EQ("/a b/\xe4\xb8\xad%#", base::darwin::url_with_string(file.absolute_string)->path);
    // The second argument marks a folder, which adds the closing slash.
    EXPECT_EQ("file:///d/", base::darwin::file_url_with_path("/d", true).absolute_string);
}

TEST(DarwinFoundation, StrictBase64AndUtf8) {
    // Four characters carry three bytes, and padding may only end the text: "Zm9vYg==" is 3 + 1
    // bytes, "foob". Line breaks, spaces, a length that is not a multiple of four and padding
    // followed by more data are all refused.
    struct {
        std::string text;
        bool valid;
        std::string bytes;
    } cases[] = {
        {"", true, ""},      {"Zm9v", true, "foo"}, {"Zm9vYg==", true, "foob"}, {"Zm9vYmE=", true, "fooba"},
        {"Zm9", false, ""},  {"Zm9v\n", false, ""}, {"Zm 9v", false, ""},       {"Zg==Zm9v", false, ""},
        {"Z===", false, ""}, {"Zm=v", false, ""},   {"Zm9!", false, ""},
    };
    for (const auto& c : cases) {
        boost::optional<std::string> data = base::darwin::data_with_base64_encoded_string(c.text);
        ASSERT_EQ(c.valid, static_cast<bool>(data)) << c.text;
        if (data) {
            EXPECT_EQ(c.bytes, *data) << c.text;
        }
    }
    // One character each of one, two, three and four bytes.
    EXPECT_TRUE(base::darwin::is_utf8_string("a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"));
    // In order: a byte UTF-8 never uses, two overlong forms, a surrogate, a code point above
    // U+10FFFF and a sequence that lacks its last byte.
    for (const char* bad : {"\xff", "\xc0\x80", "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe4\xb8"}) {
        EXPECT_FALSE(base::darwin::is_utf8_string(bad)) << bad;
    }
    // A NUL byte is valid UTF-8 but refused here. The explicit length 3 keeps it in the string,
    // which would otherwise end at "a".
    EXPECT_FALSE(base::darwin::is_utf8_string(std::string("a\0b", 3)));
}

TEST(DarwinSystem, SysctlSizeProtocol) {
    // A call without a buffer only reports the size needed, and a second call fills a buffer of
    // that size. The size includes the terminator, so a name of 10 characters reports 11.
    size_t size = 0;
    int rc = base::darwin::sysctlbyname("machdep.cpu.brand_string", nullptr, &size, nullptr, 0);
    if (rc != 0) {
        EXPECT_EQ(ENOENT, errno);
        GTEST_SKIP() << "no model name in /proc/cpuinfo";
    }
    ASSERT_GT(size, 1u);
    // Filled with 'x', so the final zero byte must have been written by the call.
    std::vector<char> text(size, 'x');
    EXPECT_EQ(0, base::darwin::sysctlbyname("machdep.cpu.brand_string", text.data(), &size, nullptr, 0));
    EXPECT_EQ('\0', text[size - 1]);
    EXPECT_EQ(size - 1, std::strlen(text.data()));

    // A buffer that is too short gets as much as fits, and the call still fails with ENOMEM.
    size_t small = 2;
    char two[2] = {0, 0};
    EXPECT_EQ(-1, base::darwin::sysctlbyname("machdep.cpu.brand_string", two, &small, nullptr, 0));
    EXPECT_EQ(ENOMEM, errno);
    EXPECT_EQ(text[0], two[0]);

    EXPECT_EQ(-1, base::darwin::sysctlbyname("hw.memsize", nullptr, &size, nullptr, 0));
    EXPECT_EQ(ENOENT, errno);
    // Passing a new value is an attempt to write, which is refused even for a name that can be
    // read.
    EXPECT_EQ(-1, base::darwin::sysctlbyname("machdep.cpu.brand_string", nullptr, &size, "x", 1));
    EXPECT_EQ(EPERM, errno);
}

TEST(DarwinSystem, GestaltAndMachClock) {
    // Starts at -1 so that the check for zero or more shows the call has stored something.
    int32_t value = -1;
    EXPECT_EQ(base::darwin::no_err, base::darwin::gestalt(base::darwin::gestalt_system_version_major, &value));
    EXPECT_GE(value, 0);
    EXPECT_EQ(base::darwin::gestalt_undef_selector_err, base::darwin::gestalt(0x61626364, &value));
    // The selector is a known one, yet a null output pointer gives the same error as an unknown
    // selector.
    EXPECT_EQ(base::darwin::gestalt_undef_selector_err,
              base::darwin::gestalt(base::darwin::gestalt_system_version_minor, nullptr));

    base::darwin::mach_timebase_info_data_t info = {0, 0};
    EXPECT_EQ(base::darwin::kern_success, base::darwin::mach_timebase_info(&info));
    // A ratio of 1 to 1 means that ticks are nanoseconds, which the limits below rely on.
    EXPECT_EQ(1u, info.numer);
    EXPECT_EQ(1u, info.denom);
    EXPECT_EQ(base::darwin::kern_invalid_argument, base::darwin::mach_timebase_info(nullptr));
    // Real time only: the clock seam is the platform layer's (see PlatformClock).
    uint64_t before = base::darwin::mach_absolute_time();
    base::seams::ScopedClockOffset clock;
    // The simulated clock jumps 5 s while only about 20 ms really pass. The difference must be at
    // least 20000000 ns and stay below 5000000000 ns, which it could not if the jump were counted.
    clock.advance(std::chrono::seconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint64_t after = base::darwin::mach_absolute_time();
    EXPECT_GE(after - before, 20000000ull);
    EXPECT_LT(after - before, 5000000000ull);
}

TEST(DarwinNetwork, InterfaceRecordsInTheBsdLayout) {
    // Gives the test network devices of its own, so the address and link changes below do not
    // touch the machine's.
    ScopedNetNamespace net;
    if (!net.entered()) {
        GTEST_SKIP() << "no network namespace: " << net.why();
    }
    if (!net.add_ether("en0", "02:01:02:03:04:05")) {
        GTEST_SKIP() << "no virtual Ethernet device can be made here";
    }
    ASSERT_EQ(0, system("ip addr add 10.9.8.7/24 dev en0 >/dev/null 2>&1"));
    ASSERT_EQ(0, system("ip link set en0 up >/dev/null 2>&1 && ip link set lo up >/dev/null 2>&1"));

    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    std::vector<char> buffer(4096);
    base::darwin::ifconf conf = {static_cast<int>(buffer.size()), buffer.data()};
    ASSERT_EQ(0, base::darwin::ioctl(fd, base::darwin::siocgifconf, &conf));
    bool lo_link = false, en0_link = false, en0_inet = false;
    // A record is a 16-byte name followed by a socket address whose first two bytes are its length
    // and family. The address takes up at least 16 bytes, so 32 is the smallest record and an IPv6
    // one takes 16 + 28 = 44.
    for (int offset = 0; offset + 32 <= conf.ifc_len;) {
        // strnlen, because a name that fills all 16 bytes has no terminator.
        std::string name(&buffer[offset], strnlen(&buffer[offset], 16));
        uint8_t len = static_cast<uint8_t>(buffer[offset + 16]);
        uint8_t family = static_cast<uint8_t>(buffer[offset + 17]);
        ASSERT_GE(len, 16);
        if (family == base::darwin::af_link) {
            base::darwin::sockaddr_dl link;
            // Copied out, since nothing guarantees that a record in a char buffer is aligned for
            // the struct.
            std::memcpy(&link, &buffer[offset + 16], sizeof(link));
            EXPECT_GE(link.sdl_len, sizeof(base::darwin::sockaddr_dl));
            EXPECT_EQ(name, std::string(link.sdl_data, link.sdl_nlen));
            if (name == "lo") {
                lo_link = link.sdl_type == base::darwin::ift_loop;
            }
            if (name == "en0") {
                // The hardware address follows the name directly with no terminator between, so it
                // starts at sdl_nlen.
                en0_link = link.sdl_type == base::darwin::ift_ether && link.sdl_alen == 6 &&
                           std::memcmp(link.sdl_data + link.sdl_nlen, "\x02\x01\x02\x03\x04\x05", 6) == 0;
            }
        } else if (family == base::darwin::af_inet && name == "en0") {
            EXPECT_EQ(16, len);
            // 16 bytes of name, then length, family and a two-byte port put the IPv4 address at
            // offset 20. The four bytes are 10.9.8.7.
            en0_inet = std::memcmp(&buffer[offset + 20], "\x0a\x09\x08\x07", 4) == 0;
        } else if (family == base::darwin::af_inet6) {
            EXPECT_EQ(28, len);
        }
        offset += 16 + std::max<int>(16, len);
    }
    EXPECT_TRUE(lo_link);
    EXPECT_TRUE(en0_link);
    EXPECT_TRUE(en0_inet);

    // A buffer too small for the first record gets none; other requests fail.
    base::darwin::ifconf tiny = {20, buffer.data()};
    // Too little room is not an error: the call succeeds and reports a length of 0, so callers
    // have to check ifc_len.
    EXPECT_EQ(0, base::darwin::ioctl(fd, base::darwin::siocgifconf, &tiny));
    EXPECT_EQ(0, tiny.ifc_len);
    EXPECT_EQ(-1, base::darwin::ioctl(fd, 0x1234, &conf));
    EXPECT_EQ(ENOTTY, errno);
    close(fd);
    // The descriptor is closed by now, so a valid request must still fail on it.
    EXPECT_EQ(-1, base::darwin::ioctl(fd, base::darwin::siocgifconf, &conf));
    EXPECT_EQ(EBADF, errno);
}

TEST(DarwinRoot, DefaultsToTheAccountHomeAndKeepsRecordsThere) {
    base::darwin::set_root_dir("");
    struct passwd* entry = getpwuid(geteuid());
    if (entry != nullptr) {
        std::string home = entry->pw_dir;
        // Stops at one character, so a home of "/" stays "/" and does not become empty.
        while (home.size() > 1 && home.back() == '/') {
            home.pop_back();
        }
        EXPECT_EQ(home, base::darwin::root_dir());
        // Unlike the root, the home directory is returned as the database has it, trailing slash
        // included.
        EXPECT_EQ(std::string(entry->pw_dir), base::darwin::home_directory());
    } else {
        // A user without an entry in the user database: no root, no records.
        EXPECT_EQ("", base::darwin::root_dir());
        EXPECT_EQ("", base::darwin::records_dir());
        EXPECT_FALSE(base::darwin::append_record("r", "one"));
    }

    TempDir tmp;
    base::darwin::set_root_dir(tmp.path() + "/");
    EXPECT_EQ(tmp.path(), base::darwin::root_dir());
    EXPECT_EQ(tmp.path() + "/.lumivex-stand-in", base::darwin::records_dir());
    EXPECT_TRUE(base::darwin::append_record("r", "one"));
    EXPECT_TRUE(base::darwin::append_record("r", "two"));
    EXPECT_TRUE(base::darwin::append_record("r", "one"));
    EXPECT_FALSE(base::darwin::append_record("r", "line\nbreak"));
    // Removes the first match only. The list one, two, one becomes two, one; removing the last
    // match would leave one, two. The entry with the line break has left nothing behind.
    EXPECT_TRUE(base::darwin::remove_record("r", "one"));
    EXPECT_EQ((std::vector<std::string>{"two", "one"}), base::darwin::read_records("r"));
    EXPECT_FALSE(base::darwin::remove_record("r", "three"));
    base::darwin::set_root_dir("");
}

}  // namespace quendra::drovik::lumivex::test
