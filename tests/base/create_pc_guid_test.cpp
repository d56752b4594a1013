#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/create_pc_guid.h"
#include "support/log_capture.h"
#include "support/namespaces.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {

namespace {

const std::string g_zero_cpu(32, '0');

// One record of the SIOCGIFCONF layout: a 16-byte name, then `addr` padded to
// at least 16 bytes.
std::string record(const std::string& name, std::string addr) {
    std::string out(16, '\0');
    out.replace(0, std::min<size_t>(name.size(), 16), name.substr(0, 16));
    if (addr.size() < 16) {
        addr.resize(16, '\0');
    }
    return out + addr;
}

// A link-level address (sockaddr_dl) of the given type; sa_len is at least the
// 20 bytes of the structure unless `sa_len` says otherwise.
std::string link_record(const std::string& name, uint8_t type, const std::vector<uint8_t>& mac, int sa_len = -1) {
    std::string link_name = name.substr(0, std::min<size_t>(name.find('\0'), 16));
    size_t natural = std::max<size_t>(20, 8 + link_name.size() + mac.size());
    size_t len = sa_len >= 0 ? static_cast<size_t>(sa_len) : natural;
    std::string addr(std::max(natural, len), '\0');
    addr[0] = static_cast<char>(len);
    addr[1] = 18;  // AF_LINK
    addr[4] = static_cast<char>(type);
    addr[5] = static_cast<char>(link_name.size());
    addr[6] = static_cast<char>(mac.size());
    addr.replace(8, link_name.size(), link_name);
    for (size_t i = 0; i < mac.size(); ++i) {
        addr[8 + link_name.size() + i] = static_cast<char>(mac[i]);
    }
    addr.resize(std::max<size_t>(len, 16));
    return record(name, addr);
}

std::string ether(const std::string& name, uint8_t last) {
    return link_record(name, 6, {0x02, 0xAA, 0xBB, 0xCC, 0xDD, last});
}

// An IPv6 address record: sa_len 28, longer than the 16 a walker might assume.
std::string inet6_record(const std::string& name) {
    std::string addr(28, '\0');
    addr[0] = 28;
    addr[1] = 30;
    addr[8] = static_cast<char>(0xfe);
    addr[9] = static_cast<char>(0x80);
    return record(name, addr);
}

std::string inet_record(const std::string& name) {
    std::string addr(16, '\0');
    addr[0] = 16;
    addr[1] = 2;
    addr[4] = 10;
    addr[7] = 1;
    return record(name, addr);
}

struct Walk {
    int found;
    std::string mac;
};

Walk walk(const std::string& records, bool use_new) {
    Walk w{0, "0"};
    w.found = base::platform::CreatePCGuid::walk_interface_records(records.data(), static_cast<int>(records.size()),
                                                                   use_new, w.mac);
    return w;
}

}  // namespace

TEST(CreatePCGuid, WalkerOnCraftedRecords) {
    const std::string en0 = ether("en0", 0x00);
    const std::string en1 = ether("en1", 0x01);
    struct {
        const char* what;
        std::string records;
        bool use_new;
        int found;
        std::string mac;
    } cases[] = {
        {"nothing", "", true, 0, "0"},
        {"only addresses", inet_record("en0") + inet6_record("en0"), true, 0, "0"},
        {"old rule keeps 0", en1 + en0, false, 1, "0"},
        {"new rule prefers en0", en1 + en0, true, 1, "02AABBCCDD00"},
        {"long address before en0", inet6_record("lo0") + link_record("lo0", 0x18, {}) + inet6_record("en1") + en0,
         true, 1, "02AABBCCDD00"},
        {"link address longer than 20", link_record("en0", 6, {1, 2, 3, 4, 5, 6}, 40) + en1, true, 1, "010203040506"},
        {"only en5", ether("en5", 0x05), true, 1, "0"},
        {"en4 is the last looked for", ether("en5", 5) + ether("en4", 4), true, 1, "02AABBCCDD04"},
        {"names lower-cased", ether("EN2", 0x02), true, 1, "02AABBCCDD02"},
        {"loopback type is no adapter", link_record("en0", 0x18, {1, 2, 3, 4, 5, 6}), true, 0, "0"},
        {"short hardware address", link_record("en0", 6, {1, 2, 3}), true, 0, "0"},
        {"full-length name", link_record("en0aaaaaaaaaaaaa", 6, {9, 9, 9, 9, 9, 9}), true, 1, "0"},
        {"truncated record is not read", en1 + en0.substr(0, 30), true, 1, "02AABBCCDD01"},
    };
    for (const auto& c : cases) {
        Walk w = walk(c.records, c.use_new);
        EXPECT_EQ(c.found, w.found) << c.what;
        EXPECT_EQ(c.mac, w.mac) << c.what;
    }
}

TEST(CreatePCGuid, WalkerDoesNotTrustLengthsBeyondTheBuffer) {
    std::string records = ether("en0", 0x07);
    std::string lying = link_record("en1", 6, {1, 2, 3, 4, 5, 6});
    lying[16] = static_cast<char>(255);  // sa_len far past the end
    EXPECT_EQ(1, walk(records + lying, true).found);
    EXPECT_EQ("02AABBCCDD07", walk(records + lying, true).mac);
    // A name length that runs the address past its own record.
    std::string bad_name = ether("en0", 0x01);
    bad_name[16 + 5] = static_cast<char>(200);
    EXPECT_EQ(0, walk(bad_name, true).found);
    std::string mac;
    EXPECT_EQ(0, base::platform::CreatePCGuid::walk_interface_records(nullptr, 100, true, mac));
    EXPECT_EQ(0, base::platform::CreatePCGuid::walk_interface_records(records.data(), -1, true, mac));
}

TEST(CreatePCGuid, CpuPartIsZerosAndIsLogged) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    std::string cpu;
    EXPECT_EQ(1, base::platform::CreatePCGuid::get_cpu_id(cpu, true));
    EXPECT_EQ(g_zero_cpu, cpu);
    EXPECT_TRUE(capture.wait_for("CreatePCGuid::get_cpu_id " + g_zero_cpu));
}

TEST(CreatePCGuid, LiveInterfacesInANetworkNamespace) {
    ScopedNetNamespace net;
    if (!net.entered()) {
        GTEST_SKIP() << "no network namespace: " << net.why();
    }
    QueuesRunning queues;
    LogCapture capture;
    capture.install();

    // Only loopback: no adapter at all.
    std::string mac;
    EXPECT_EQ(0, base::platform::CreatePCGuid::get_adapter_mac(mac, true));
    EXPECT_EQ("0", mac);
    std::string guid;
    EXPECT_EQ(1, base::platform::CreatePCGuid::get_pc_guid(guid, true));
    EXPECT_EQ("M_0_C_" + g_zero_cpu, guid);

    if (!net.add_ether("en5", "02:00:00:00:00:05")) {
        GTEST_SKIP() << "no virtual Ethernet device can be made here";
    }
    EXPECT_EQ(1, base::platform::CreatePCGuid::get_adapter_mac(mac, true));
    EXPECT_EQ("0", mac);

    ASSERT_TRUE(net.add_ether("en1", "02:00:00:00:00:01"));
    ASSERT_TRUE(net.add_ether("en0", "0a:1b:2c:3d:4e:5f"));
    EXPECT_EQ(1, base::platform::CreatePCGuid::get_adapter_mac(mac, true));
    EXPECT_EQ("0A1B2C3D4E5F", mac);
    EXPECT_TRUE(capture.wait_for("find name=en0 mac_addr=0A1B2C3D4E5F"));
    EXPECT_EQ(1, base::platform::CreatePCGuid::get_pc_guid(guid, true));
    EXPECT_EQ("M_0A1B2C3D4E5F_C_" + g_zero_cpu, guid);

    // The old rule is the same on every machine.
    EXPECT_EQ(1, base::platform::CreatePCGuid::get_adapter_mac(mac, false));
    EXPECT_EQ("0", mac);
    EXPECT_EQ(1, base::platform::CreatePCGuid::get_pc_guid(guid, false));
    EXPECT_EQ("M_0_C_" + g_zero_cpu, guid);
}

}  // namespace quendra::drovik::lumivex::test
