// The host-address service's answer read on its own: which texts count as
// addresses, and which answers are refused whole.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/http/http_dns_answer.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace http = quendra::drovik::base::http;

TEST(HttpDnsAnswer, OnlyUsableAddressesComeOutInCanonicalText) {
    struct Row {
        std::string text;
        std::string usable;
    } rows[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"10.0.0.255", "10.0.0.255"},
        {"0::1", "::1"},
        {"2001:DB8:0:0::5", "2001:db8::5"},
        {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
        {"0.0.0.0", ""},
        {"224.0.0.1", ""},
        {"239.255.255.255", ""},
        {"255.255.255.255", ""},
        {"::", ""},
        {"ff02::1", ""},
        {"::ffff:224.0.0.1", ""},
        {"::ffff:0.0.0.0", ""},
        {"010.0.0.1", ""},
        {"1.2.3", ""},
        {"1.2.3.4,5.6.7.8", ""},
        {"1.2.3.4 ", ""},
        {"[::1]", ""},
        {"fe80::1%eth0", ""},
        {"host.example", ""},
        {std::string("1.2.3.4\0", 8), ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.usable, http::usable_http_dns_address(row.text));
    }
}

TEST(HttpDnsAnswer, MalformedAnswersAreRefusedWholeAndLeaveTheOldAnswer) {
    const std::set<std::string> wanted = {"a.example", "b.example"};
    const char* rows[] = {
        "",
        "not json",
        "[]",
        "{\"data\": {}}",
        "{\"ttl\": 5}",
        "{\"data\": {}, \"ttl\": \"\"}",
        "{\"data\": {}, \"ttl\": 5.5}",
        "{\"data\": {}, \"ttl\": \"-\"}",
        "{\"data\": {}, \"ttl\": {\"x\": 1}}",
        "{\"data\": {\"a.example\": {\"ip\": [\"10.0.0.1\"]}, \"b.example\": {\"ips\": []}}, \"ttl\": 5}",
        "{\"data\": {\"a.example\": {\"ip\": [\"10.0.0.1\"]}}, \"ttl\": 5",
    };
    for (const char* body : rows) {
        SCOPED_TRACE(body);
        http::HttpDnsAnswer answer;
        answer.ttl = 77;
        answer.hosts["kept.example"].push_back("10.9.9.9");
        std::string error;
        EXPECT_EQ(1, http::parse_http_dns_answer(body, wanted, answer, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(77, answer.ttl);
        EXPECT_EQ(1u, answer.hosts.size());
    }
}

TEST(HttpDnsAnswer, WantedHostsKeepTheirUsableAddressesInOrderWithoutRepeatsUpToTheCap) {
    struct Row {
        const char* name;
        std::string body;
        int64_t ttl;
        std::map<std::string, std::vector<std::string>> hosts;
    } rows[] = {
        {"host outside the list needs no ip",
         "{\"data\": {\"A.Example\": {\"ip\": [\"10.0.0.2\", \"evil\", \"10.0.0.1\", \"10.0.0.2\"]}, "
         "\"other.example\": {}}, \"ttl\": \"30\"}",
         30,
         {{"a.example", {"10.0.0.2", "10.0.0.1"}}}},
        {"capped ttl and address count",
         "{\"data\": {\"b.example\": {\"ip\": [\"10.0.0.1\", \"10.0.0.2\", \"10.0.0.3\", \"10.0.0.4\", \"10.0.0.5\", "
         "\"10.0.0.6\", \"10.0.0.7\", \"10.0.0.8\", \"10.0.0.9\"]}}, \"ttl\": 123456789012345678901234567890}",
         http::kHttpDnsMaxTtlSeconds,
         {{"b.example", {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6", "10.0.0.7",
                         "10.0.0.8"}}}},
        {"no usable address", "{\"data\": {\"a.example\": {\"ip\": \"10.0.0.1\"}}, \"ttl\": -4}", -4, {{"a.example", {}}}},
    };
    const std::set<std::string> wanted = {"a.example", "b.example"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        http::HttpDnsAnswer answer;
        std::string error;
        ASSERT_EQ(0, http::parse_http_dns_answer(row.body, wanted, answer, error)) << error;
        EXPECT_EQ(row.ttl, answer.ttl);
        EXPECT_EQ(row.hosts, answer.hosts);
    }
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
