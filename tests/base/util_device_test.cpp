/*
 * Checks the device identifier and the timestamps that base::util produces. The identifier tests
 * cut the text apart with split_device_id, rebuild the text the checksum was taken over, and
 * compare crc_hex of it with the digits found. The machine part is compared with what CreatePCGuid
 * gives, or with the address of an interface made for the test. The timestamp tests set TZ and
 * move the clock, so that results are tied to a known zone and time.
 */
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "base/create_pc_guid.h"
#include "base/platform_api_mac.h"
#include "base/seams_for_testing.h"
#include "base/util.h"
#include "support/namespaces.h"
#include "support/scoped_env.h"

namespace quendra::drovik::lumivex::test {

namespace {

// Ten characters long. The middle therefore starts at index 10, the check digits at 34, the dash
// is at 42 and the machine identifier starts at 43.
const std::string g_prefix = "QXIMXV2-O_";

// Gives zlib's CRC-32 as eight uppercase hex digits, padded with zeros on the left; the ninth byte
// of the buffer holds the terminating NUL.
std::string crc_hex(const std::string& text) {
    char out[9];
    std::snprintf(out, sizeof(out), "%08X",
                  static_cast<unsigned>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()),
                                              static_cast<uInt>(text.size()))));
    return out;
}

// Splits an identifier into its 24-character middle, its check digits and the
// machine identifier, checking the fixed parts on the way.
void split_device_id(const std::string& id, std::string& middle, std::string& check, std::string& guid) {
    // A failed ASSERT returns from this helper, not from the test that called it, and leaves the
    // outputs as they were. ASSERT also needs a void function, hence the results by reference.
    ASSERT_EQ(g_prefix, id.substr(0, g_prefix.size()));
    // Strictly greater, so the machine identifier has at least one character and the index of the
    // dash below lies inside the text.
    ASSERT_GT(id.size(), g_prefix.size() + 33);
    middle = id.substr(g_prefix.size(), 24);
    check = id.substr(g_prefix.size() + 24, 8);
    ASSERT_EQ('-', id[g_prefix.size() + 32]);
    guid = id.substr(g_prefix.size() + 33);
    EXPECT_EQ(std::string::npos, check.find_first_not_of("0123456789ABCDEF")) << check;
}

}  // namespace

TEST(DeviceId, FixedFormCarriesTheCrcOfItsZeroText) {
    std::string guid;
    ASSERT_EQ(1, base::platform::CreatePCGuid::get_pc_guid(guid, false));
    EXPECT_EQ("M_0_C_" + std::string(32, '0'), guid);

    std::string id = base::util::get_device_id(false);
    std::string middle, check, id_guid;
    split_device_id(id, middle, check, id_guid);
    EXPECT_EQ(std::string(24, '0'), middle);
    EXPECT_EQ(guid, id_guid);
    // The checksum covers the identifier with eight zeros in place of its own digits. The 32 zeros
    // here are the 24 of the middle plus those eight.
    EXPECT_EQ(crc_hex(g_prefix + std::string(32, '0') + "-" + guid), check);
    EXPECT_EQ(id, base::util::get_device_id(false));
}

TEST(DeviceId, RandomFormDiffersPerCallAndChecksItsOwnText) {
    std::string guid;
    base::platform::CreatePCGuid::get_pc_guid(guid, true);
    std::string first_middle;
    for (int round = 0; round < 2; ++round) {
        std::string middle, check, id_guid;
        split_device_id(base::util::get_device_id(true), middle, check, id_guid);
        EXPECT_EQ(guid, id_guid);
        EXPECT_EQ(std::string::npos, middle.find_first_not_of("0123456789ABCDEF")) << middle;
        // Same rule as in the fixed form, but with the random middle that this very call returned.
        EXPECT_EQ(crc_hex(g_prefix + middle + "00000000-" + guid), check);
        if (round == 0) {
            first_middle = middle;
        } else {
            EXPECT_NE(first_middle, middle);
        }
    }
    // The random part comes from the seeded generator.
    base::seams::seed_random_for_testing(77);
    std::string a = base::util::get_device_id(true);
    // Seeding again with the same number must repeat the whole identifier, not just its middle.
    base::seams::seed_random_for_testing(77);
    EXPECT_EQ(a, base::util::get_device_id(true));
}

TEST(DeviceId, MachinePartFromTheFirstEnInterface) {
    ScopedNetNamespace net;
    if (!net.entered()) {
        GTEST_SKIP() << "no network namespace: " << net.why();
    }
    if (!net.add_ether("en1", "02:00:00:00:00:b1")) {
        GTEST_SKIP() << "no virtual Ethernet device can be made here";
    }
    // en0 is added after en1 and still wins, so the order of creation does not decide. Its address
    // appears in the identifier without colons and in uppercase: 02:00:5e:10:20:a0 becomes
    // 02005E1020A0.
    ASSERT_TRUE(net.add_ether("en0", "02:00:5e:10:20:a0"));
    const std::string guid = "M_02005E1020A0_C_" + std::string(32, '0');
    std::string middle, check, id_guid;
    split_device_id(base::util::get_device_id(true), middle, check, id_guid);
    EXPECT_EQ(guid, id_guid);
    EXPECT_EQ(crc_hex(g_prefix + middle + "00000000-" + guid), check);
    // The fixed form keeps the old rule: no adapter in it.
    split_device_id(base::util::get_device_id(false), middle, check, id_guid);
    EXPECT_EQ("M_0_C_" + std::string(32, '0'), id_guid);
}

TEST(Timestamp, HttpDateIsUtcWhateverTheZone) {
    // Expected seconds since 1970 in UTC. Text that does not match the fixed layout gives 0, which
    // includes a day or hour without its leading zero and an unknown month name.
    struct {
        const char* text;
        long long seconds;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Thu, 01 Jan 1970 00:00:10 GMT", 10},
        {"Tue, 29 Feb 2000 23:59:59 GMT", 951868799},
        {"", 0},
        {"yesterday", 0},
        {"Sun, 6 Nov 1994 8:49:37 GMT", 0},
        {"Sun, 06 Foo 1994 08:49:37 GMT", 0},
    };
    // In a POSIX zone the sign is reversed: CST-8 is eight hours ahead of UTC.
    for (const char* zone : {"Asia/Shanghai", "CST-8", "America/New_York", "UTC"}) {
        ScopedEnv tz("TZ", zone);
        for (const auto& c : cases) {
            EXPECT_EQ(c.seconds, base::util::get_timestamp(std::string(c.text))) << zone << ": " << c.text;
        }
    }
}

TEST(Timestamp, MillisecondsSinceLocalMidnightFollowTheClock) {
    ScopedEnv tz("TZ", "CST-8");
    const long long day = 86400000LL;
    // Shifts UTC by eight hours before taking the remainder. At 20:00 UTC, 72,000,000 + 28,800,000
    // = 100,800,000, which leaves 14,400,000, or 04:00 local time.
    auto expected = [day] { return (base::platform::get_now_milliseconds_time() + 8 * 3600000LL) % day; };
    long long before = expected();
    long long now = base::util::get_timestamp();
    long long after = expected();
    ASSERT_GE(now, 0);
    ASSERT_LT(now, day);
    if (before <= after) {  // not across midnight
        EXPECT_GE(now, before);
        EXPECT_LE(now, after);
    }
    long long moved = 0;
    {
        base::seams::ScopedClockOffset clock;
        clock.advance(std::chrono::hours(1));
        moved = base::util::get_timestamp();
    }
    // The remainder covers a shift past midnight: 23:30 is 84,600,000, an hour more is 88,200,000,
    // and 1,800,000 (00:30) is left. The tolerance of one second allows for the time between the
    // two readings.
    EXPECT_NEAR(static_cast<double>((now + 3600000LL) % day), static_cast<double>(moved), 1000.0);
}

}  // namespace quendra::drovik::lumivex::test
