#ifndef LUMIVEX_BASE_HTTP_HTTP_DNS_ANSWER_H
#define LUMIVEX_BASE_HTTP_HTTP_DNS_ANSWER_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

// The longest time to live an answer may give, and the most addresses kept
// per host: the answer comes from outside.
const int64_t kHttpDnsMaxTtlSeconds = 24 * 3600;
const size_t kHttpDnsMaxAddresses = 8;

// An answer of the host-address service, read wholly before anything uses it.
struct HttpDnsAnswer {
    // Seconds as sent (0 or less is possible), at most kHttpDnsMaxTtlSeconds.
    int64_t ttl = 0;
    // Lower-case host name to its usable addresses in their canonical text,
    // in answer order, without repeats; only the wanted hosts.
    std::map<std::string, std::vector<std::string> > hosts;
};

// Reads {"data": {host: {"ip": [address, ...]}, ...}, "ttl": seconds}. 1 with
// the reason in `error` when the text is no JSON, lacks "data" or "ttl", its
// "ttl" is no integer, or a wanted host has no "ip"; then `answer` is left as
// it was. Hosts not in `wanted` (lower case) are skipped unread; addresses
// that are not usable are dropped.
BrowserCode parse_http_dns_answer(const std::string& body, const std::set<std::string>& wanted,
                                  HttpDnsAnswer& answer, std::string& error);

// The canonical text of an address a resolve entry may pin a host to: IPv4
// or IPv6, and not unspecified, multicast or broadcast (also when mapped into
// IPv6). Empty for anything else, so nothing else reaches the entry.
std::string usable_http_dns_address(const std::string& text);

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
