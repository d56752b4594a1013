/*
 * Turns the JSON reply of the host-address service into a time to live and per-host address lists
 * that a resolve entry can be built from. parse_http_dns_answer fills a private result and copies
 * it out only at the end, after parse_ttl has capped the time and usable_http_dns_address has
 * filtered and rewritten each address. Nothing here keeps state or takes a lock, so the functions
 * depend on their arguments alone.
 */
#include "base/http/http_dns_answer.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <exception>
#include <limits>

#include <boost/property_tree/ptree.hpp>

#include "base/util.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

namespace {

using boost::property_tree::ptree;

bool usable_v4(const unsigned char* bytes) {
    const bool unspecified = bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
    const bool multicast = (bytes[0] & 0xf0) == 0xe0;
    const bool broadcast = bytes[0] == 0xff && bytes[1] == 0xff && bytes[2] == 0xff && bytes[3] == 0xff;
    return !unspecified && !multicast && !broadcast;
}

// Whole seconds, saturated: a text of digits too long for 64 bits is still a
// time to live, only a long one.
bool parse_ttl(const std::string& text, int64_t& ttl) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) {
        ++i;
    }
    // Refuses both an empty text and a lone minus sign.
    if (i == text.size()) {
        return false;
    }
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        const int digit = text[i] - '0';
        // Tests before multiplying, since signed overflow is undefined. From 922337203685477580 a
        // digit 7 still fits exactly, while a digit 8 saturates, and the value then stays at the
        // maximum.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
            value = std::numeric_limits<int64_t>::max();
        } else {
            value = value * 10 + digit;
        }
    }
    ttl = negative ? -value : value;
    // Only the top is capped: 90000 becomes 86400, while -5 stays -5.
    if (ttl > kHttpDnsMaxTtlSeconds) {
        ttl = kHttpDnsMaxTtlSeconds;
    }
    return true;
}

}  // namespace

std::string usable_http_dns_address(const std::string& text) {
    // inet_pton reads up to the first NUL, so a text with an embedded one would otherwise be
    // judged by its front part alone.
    if (text.empty() || text.find('\0') != std::string::npos) {
        return std::string();
    }
    char canonical[INET6_ADDRSTRLEN] = {0};
    struct in_addr v4;
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        if (!usable_v4(reinterpret_cast<const unsigned char*>(&v4)) ||
            inet_ntop(AF_INET, &v4, canonical, sizeof(canonical)) == nullptr) {
            return std::string();
        }
        return canonical;
    }
    struct in6_addr v6;
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_UNSPECIFIED(&v6) || IN6_IS_ADDR_MULTICAST(&v6) ||
            (IN6_IS_ADDR_V4MAPPED(&v6) && !usable_v4(v6.s6_addr + 12)) ||
            inet_ntop(AF_INET6, &v6, canonical, sizeof(canonical)) == nullptr) {
            return std::string();
        }
        return canonical;
    }
    return std::string();
}

BrowserCode parse_http_dns_answer(const std::string& body, const std::set<std::string>& wanted,
                                  HttpDnsAnswer& answer, std::string& error) {
    try {
        ptree tree;
        // Quiet: the caller logs a refusal in its own words.
        if (!util::parse_json_text(body, tree, &error)) {
            return BROWSER_CODE_FAILED;
        }
        HttpDnsAnswer read;
        if (!parse_ttl(tree.get<std::string>("ttl"), read.ttl)) {
            error = "ttl is no integer";
            return BROWSER_CODE_FAILED;
        }
        // A missing "data" or "ip" makes get_child throw, and the handler below turns that into a
        // failure with its reason.
        for (const ptree::value_type& member : tree.get_child("data")) {
            std::string host = util::to_lower_utf8(member.first);
            if (wanted.count(host) == 0) {
                continue;
            }
            std::vector<std::string> addresses;
            for (const ptree::value_type& element : member.second.get_child("ip")) {
                const std::string address = usable_http_dns_address(element.second.data());
                if (address.empty()) {
                    continue;
                }
                bool seen = false;
                for (const std::string& kept : addresses) {
                    seen = seen || kept == address;
                }
                if (!seen && addresses.size() < kHttpDnsMaxAddresses) {
                    addresses.push_back(address);
                }
            }
            // A wanted host whose addresses were all dropped still gets an entry, with an empty
            // list. If two names differ only in case, the later one replaces the earlier.
            read.hosts[host].swap(addresses);
        }
        answer = read;
        return BROWSER_CODE_SUCCESS;
    } catch (const std::exception& e) {
        error = e.what();
        return BROWSER_CODE_FAILED;
    }
}

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra
