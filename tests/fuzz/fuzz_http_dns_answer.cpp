// The host-address service's answer on arbitrary bodies: it is read or
// refused whole, and nothing it lets through can be more than an address.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "base/http/http_dns_answer.h"

namespace http = quendra::drovik::base::http;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::set<std::string> wanted = {"a.example", "b.example"};
    const std::string body(reinterpret_cast<const char*>(data), size);
    http::HttpDnsAnswer answer;
    std::string error;
    if (http::parse_http_dns_answer(body, wanted, answer, error) != 0) {
        if (!answer.hosts.empty() || answer.ttl != 0) {
            std::abort();
        }
        return 0;
    }
    if (answer.ttl > http::kHttpDnsMaxTtlSeconds) {
        std::abort();
    }
    for (const auto& host : answer.hosts) {
        if (wanted.count(host.first) == 0 || host.second.size() > http::kHttpDnsMaxAddresses) {
            std::abort();
        }
        for (const std::string& address : host.second) {
            if (address.find_first_not_of("0123456789abcdef.:") != std::string::npos ||
                http::usable_http_dns_address(address) != address) {
                std::abort();
            }
        }
    }
    return 0;
}
