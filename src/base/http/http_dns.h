#ifndef LUMIVEX_BASE_HTTP_HTTP_DNS_H
#define LUMIVEX_BASE_HTTP_HTTP_DNS_H

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "base/http/http_task_callback.h"
#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

// get_ip_by_http_dns: the URL's host is none of the known hosts.
const BrowserCode kHttpDnsHostNotKnown = 2;

// The engine's cache of addresses for the service's own hosts, asked of the
// host-address service once a request to one of them could not resolve its
// name or finish its TLS handshake. For a cached host the engine's request
// carries a resolve entry that pins it to at most one address per family;
// when the cache is emptied the next request of each pinned host carries an
// entry that unpins it ("-HOST:PORT"), so that libcurl forgets the address.
//
// Threads: get_enable_http_dns, get_ip_by_http_dns and get_unpin_entry run
// inside HttpEngine::start_request on any thread, under the engine's
// request-table lock; http_task_complete and on_get_domain_ip_complete on
// the network queue. _cache_mutex guards the cache, the known hosts, the
// look-up host, the reserved addresses, the time to live and the pinned
// hosts; it is taken after the engine's locks and never held while the
// engine is called. The remaining state is atomic. One look-up at a time:
// _lookup_in_flight is set before the request is sent.
class HttpDns : private boost::noncopyable, public boost::enable_shared_from_this<HttpDns> {
public:
    HttpDns();
    virtual ~HttpDns();

    BrowserCode initialize();
    BrowserCode uninitialize();
    BrowserCode register_http_task_complete();
    BrowserCode unregister_http_task_complete();
    // Every known host with no address.
    BrowserCode reset_domain_ip_cache();

    // Active and within the look-up back-off.
    bool get_enable_http_dns();
    bool is_enable_http_dns();
    bool is_httpdns_cache_expired();
    // The resolve entry for the URL's host: 0 (entry set, or left as it was
    // when there is nothing to pin), 7 for an empty URL or host, 1 for a scheme
    // other than http or https without a port, kHttpDnsHostNotKnown.
    BrowserCode get_ip_by_http_dns(const std::string& url, std::string& entry);
    // While the feature is paused: the unpinning entry for a host whose pin
    // was dropped, and nothing else.
    BrowserCode get_unpin_entry(const std::string& url, std::string& entry);

    // The engine's completion observer "http_dns" (network queue).
    BrowserCode http_task_complete(int http_code, int curl_code, std::string url);
    BrowserCode refresh_domain_ip_cache();
    // The look-up's completion (network queue).
    BrowserCode on_get_domain_ip_complete(int id, HttpTaskResult result, int http_code, int curl_code,
                                          int local_error, const std::string& body);
    BrowserCode parse_httpdns_info(const std::string& body, bool& found);

    int lookup_count_for_testing() const { return _lookup_count.load(); }

private:
    struct Target {
        std::string host;  // lower case
        int port;
    };
    BrowserCode parse_target(const std::string& url, Target& target);
    // Under _cache_mutex: the unpinning entry when the host was pinned.
    bool take_unpin_locked(const std::string& host_port, std::string& entry);
    // Milliseconds since the last look-up ended; the largest value before the first.
    int64_t ms_since_last_lookup() const;

    boost::recursive_mutex _cache_mutex;
    std::string _reserved_address;
    std::string _reserved_v6_address;
    std::atomic<int> _lookup_count;
    std::atomic<int64_t> _last_lookup_tick;
    // The look-up host as the URL names it (it may carry a port), and its name.
    std::string _dns_host;
    std::string _dns_host_name;
    std::vector<std::string> _known_hosts;
    int64_t _ttl;
    std::atomic<int> _lookup_cookie;
    std::atomic<bool> _lookup_in_flight;
    std::map<std::string, std::set<std::string> > _map_domain_ip;
    // "host:port" of every entry handed out with a cached address.
    std::set<std::string> _pinned;
    std::atomic<bool> _active;
};

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
