#include "base/http/http_dns.h"

#include <limits>

#include <curl/curl.h>

#include <boost/algorithm/string/trim.hpp>
#include <boost/bind/bind.hpp>

#include "base/http/http_dns_answer.h"
#include "base/http/http_engine.h"
#include "base/log.h"
#include "base/message_loop.h"
#include "base/platform_api_mac.h"
#include "base/url_parser.h"
#include "base/util.h"
#include "utility/utility.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

namespace {

const char kObserverName[] = "http_dns";
const char kDefaultDnsHost[] = "httpdns.drovik.example";
// The service's hosts whose addresses the cache may hold; the look-up host
// is always one of them.
const char kDefaultKnownHosts[] =
    "api.drovik.example|pan.drovik.example|pcs.drovik.example|d.drovik.example|c.drovik.example|"
    "thumbnail.drovik.example|photo.drovik.example|passport.drovik.example|update.drovik.example|"
    "ulv.drovik.example|upload.ulv.drovik.example|sync.drovik.example|httpdns.drovik.example";
const char kDefaultReservedAddress[] = "203.0.113.53";

const int kMaxLookupsBeforeBackoff = 4;
const int64_t kMinLookupGapMs = 60000;
const int kDefaultIntervalSeconds = 1200;
const int64_t kNoLookupYet = std::numeric_limits<int64_t>::min();

// The curl codes after which a known host is worth a look-up: its name did
// not resolve, or its TLS handshake or certificate failed.
bool lookup_worth(int curl_code) { return curl_code == 6 || curl_code == 35 || curl_code == 60; }

std::string entry_address(const std::string& address) {
    return util::curl_is_ipv6(address) ? "[" + address + "]" : address;
}

std::string setting_text(const char* key, const std::string& fallback) {
    std::string value;
    if (util::get_app_setting_value_by_key("application", key, value) && !value.empty()) {
        return value;
    }
    return fallback;
}

}  // namespace

HttpDns::HttpDns()
    : _lookup_count(0),
      _last_lookup_tick(kNoLookupYet),
      _dns_host(kDefaultDnsHost),
      _dns_host_name(kDefaultDnsHost),
      _ttl(0),
      _lookup_cookie(-1),
      _lookup_in_flight(false),
      _active(false) {}

HttpDns::~HttpDns() {}

BrowserCode HttpDns::initialize() {
    {
        boost::recursive_mutex::scoped_lock lock(_cache_mutex);
        _reserved_address = usable_http_dns_address(setting_text("http_dns_reserved_address", ""));
        if (_reserved_address.empty()) {
            _reserved_address = kDefaultReservedAddress;
        }
        _reserved_v6_address = usable_http_dns_address(setting_text("http_dns_v6_reserved_address", ""));

        // "name" or "name:port", nothing else: the text becomes part of the look-up URL.
        const std::string host = util::to_lower_utf8(setting_text("http_dns_host", kDefaultDnsHost));
        UrlParser parser;
        parser.parse("https://" + host);
        const std::string rebuilt =
            parser.get_port() > 0 ? parser.get_host() + ":" + std::to_string(parser.get_port()) : parser.get_host();
        if (parser.get_host().empty() || rebuilt != host) {
            internal_log(LOG_CLASS_WARNING, "HttpDns::initialize unusable http_dns_host, default kept");
            _dns_host = kDefaultDnsHost;
            _dns_host_name = kDefaultDnsHost;
        } else {
            _dns_host = host;
            _dns_host_name = parser.get_host();
        }

        _known_hosts.clear();
        const std::vector<std::string> names =
            util::split_string(setting_text("http_dns_known_hosts", kDefaultKnownHosts), '|');
        bool has_dns_host = false;
        for (std::string name : names) {
            boost::algorithm::trim(name);
            name = util::to_lower_utf8(name);
            if (!name.empty()) {
                _known_hosts.push_back(name);
                has_dns_host = has_dns_host || name == _dns_host_name;
            }
        }
        if (!has_dns_host) {
            _known_hosts.push_back(_dns_host_name);
        }
    }
    _lookup_count = 0;
    _active = false;
    register_http_task_complete();
    reset_domain_ip_cache();
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpDns::uninitialize() {
    {
        boost::recursive_mutex::scoped_lock lock(_cache_mutex);
        _map_domain_ip.clear();
    }
    unregister_http_task_complete();
    _active = false;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpDns::register_http_task_complete() {
    boost::shared_ptr<HttpEngine> engine = utility::get_http_engine();
    LVX_CHECK_RETURN(engine, BROWSER_CODE_FAILED);
    using namespace boost::placeholders;
    engine->http_complete_register(kObserverName,
                                   boost::bind(&HttpDns::http_task_complete, shared_from_this(), _1, _2, _3));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpDns::unregister_http_task_complete() {
    boost::shared_ptr<HttpEngine> engine = utility::get_http_engine();
    LVX_CHECK_RETURN(engine, BROWSER_CODE_FAILED);
    engine->http_complete_unregister(kObserverName);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpDns::reset_domain_ip_cache() {
    boost::recursive_mutex::scoped_lock lock(_cache_mutex);
    for (const std::string& host : _known_hosts) {
        _map_domain_ip[host].clear();
    }
    return BROWSER_CODE_SUCCESS;
}

// ---- Activation and the enable rule -------------------------------------------

BrowserCode HttpDns::http_task_complete(int /*http_code*/, int curl_code, std::string url) {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::network);
    if (url.empty() || _active.load() || !lookup_worth(curl_code)) {
        return BROWSER_CODE_SUCCESS;
    }
    UrlParser parser;
    parser.parse(url);
    const std::string host = util::to_lower_utf8(parser.get_host());
    bool activated = false;
    {
        boost::recursive_mutex::scoped_lock lock(_cache_mutex);
        if (!host.empty() && _map_domain_ip.count(host) != 0) {
            activated = !_active.exchange(true);
        }
    }
    if (activated) {
        refresh_domain_ip_cache();
    }
    return BROWSER_CODE_SUCCESS;
}

bool HttpDns::get_enable_http_dns() { return _active.load() && is_enable_http_dns(); }

bool HttpDns::is_enable_http_dns() {
    bool enable = true;
    util::get_app_setting_value_by_key("system_limit", "http_dns_enable", enable);
    if (!enable) {
        return false;
    }
    int count = _lookup_count.load();
    if (count < kMaxLookupsBeforeBackoff) {
        return true;
    }
    int interval = kDefaultIntervalSeconds;
    util::get_app_setting_value_by_key("system_limit", "http_dns_interval_seconds", interval);
    const int64_t backoff_ms = static_cast<int64_t>(interval) * count * 1000;
    if (ms_since_last_lookup() <= backoff_ms) {
        return false;
    }
    _lookup_count.compare_exchange_strong(count, 0);
    return true;
}

int64_t HttpDns::ms_since_last_lookup() const {
    const int64_t last = _last_lookup_tick.load();
    if (last == kNoLookupYet) {
        return std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(platform::get_tick_count()) - last;
}

bool HttpDns::is_httpdns_cache_expired() {
    boost::recursive_mutex::scoped_lock lock(_cache_mutex);
    return _ttl * 1000 < ms_since_last_lookup();
}

// ---- Resolve entries ---------------------------------------------------------

BrowserCode HttpDns::parse_target(const std::string& url, Target& target) {
    if (url.empty()) {
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    UrlParser parser;
    parser.parse(url);
    target.port = parser.get_port();
    if (target.port == 0) {
        if (parser.get_protocol() == "http") {
            target.port = 80;
        } else if (parser.get_protocol() == "https") {
            target.port = 443;
        } else {
            return BROWSER_CODE_FAILED;
        }
    }
    if (parser.get_host().empty()) {
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    target.host = util::to_lower_utf8(parser.get_host());
    return BROWSER_CODE_SUCCESS;
}

bool HttpDns::take_unpin_locked(const std::string& host_port, std::string& entry) {
    if (_pinned.erase(host_port) == 0) {
        return false;
    }
    entry = "-" + host_port;
    return true;
}

BrowserCode HttpDns::get_ip_by_http_dns(const std::string& url, std::string& entry) {
    Target target;
    BrowserCode ret = parse_target(url, target);
    if (ret != BROWSER_CODE_SUCCESS) {
        return ret;
    }
    const std::string host_port = target.host + ":" + std::to_string(target.port);
    bool expired = false;
    {
        boost::recursive_mutex::scoped_lock lock(_cache_mutex);
        std::map<std::string, std::set<std::string> >::const_iterator it = _map_domain_ip.find(target.host);
        if (it == _map_domain_ip.end()) {
            return kHttpDnsHostNotKnown;
        }
        // One address, or the first of each family in text order.
        std::string first;
        std::string second;
        for (const std::string& address : it->second) {
            if (address.empty()) {
                continue;
            }
            if (first.empty()) {
                first = address;
            } else if (util::curl_is_ipv6(address) != util::curl_is_ipv6(first)) {
                second = address;
                break;
            }
        }
        if (!first.empty()) {
            entry = host_port + ":" + entry_address(first) + (second.empty() ? "" : "," + entry_address(second));
            _pinned.insert(host_port);
        } else if (target.host == _dns_host_name) {
            // The look-up host is always reached at the reserved addresses.
            entry = host_port + ":" + entry_address(_reserved_address) +
                    (_reserved_v6_address.empty() ? "" : "," + entry_address(_reserved_v6_address));
            _pinned.erase(host_port);
        } else {
            take_unpin_locked(host_port, entry);
        }
        expired = _ttl * 1000 < ms_since_last_lookup();
    }
    if (expired) {
        refresh_domain_ip_cache();
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpDns::get_unpin_entry(const std::string& url, std::string& entry) {
    if (!_active.load()) {
        return BROWSER_CODE_SUCCESS;
    }
    Target target;
    BrowserCode ret = parse_target(url, target);
    if (ret != BROWSER_CODE_SUCCESS) {
        return ret;
    }
    boost::recursive_mutex::scoped_lock lock(_cache_mutex);
    std::map<std::string, std::set<std::string> >::const_iterator it = _map_domain_ip.find(target.host);
    if (it == _map_domain_ip.end() || it->second.empty()) {
        take_unpin_locked(target.host + ":" + std::to_string(target.port), entry);
    }
    return BROWSER_CODE_SUCCESS;
}

// ---- Look-ups ----------------------------------------------------------------

// The request is always sent from the network queue, where its completion
// runs too: the id is stored before the completion can ask for it, and the
// engine is never re-entered from inside a request start.
BrowserCode HttpDns::refresh_domain_ip_cache() {
    if (_lookup_in_flight.load() || ms_since_last_lookup() < kMinLookupGapMs) {
        return BROWSER_CODE_SUCCESS;
    }
    if (!messageloop::runs_on(messageloop::Queue::network)) {
        messageloop::post_network_task(boost::bind(&HttpDns::refresh_domain_ip_cache, shared_from_this()));
        return BROWSER_CODE_SUCCESS;
    }
    boost::shared_ptr<HttpEngine> engine = utility::get_http_engine();
    LVX_CHECK_RETURN(engine, BROWSER_CODE_FAILED);
    std::string url;
    {
        boost::recursive_mutex::scoped_lock lock(_cache_mutex);
        LVX_CHECK_RETURN(!_dns_host.empty(), BROWSER_CODE_FAILED);
        url = "https://" + _dns_host + "/v2/23?label=kel";
    }
    std::string user_agent;
    std::string cookie;
    utility::get_useragent_and_cookie(user_agent, cookie);
    LVX_CHECK_RETURN(!user_agent.empty(), BROWSER_CODE_FAILED);
    using namespace boost::placeholders;
    HttpTaskCallback callback;
    callback.complete = boost::bind(&HttpDns::on_get_domain_ip_complete, shared_from_this(), _1, _2, _3, _4, _5, _6);
    bool idle = false;
    if (!_lookup_in_flight.compare_exchange_strong(idle, true)) {
        return BROWSER_CODE_SUCCESS;
    }
    int id = -1;
    engine->download_to_memory(url, cookie, std::vector<std::string>(1, user_agent), callback, &id);
    if (id == -1) {
        // No request was made: no completion will come.
        _lookup_in_flight = false;
    } else {
        _lookup_cookie = id;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpDns::on_get_domain_ip_complete(int id, HttpTaskResult result, int /*http_code*/, int curl_code,
                                               int /*local_error*/, const std::string& body) {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::network);
    LVX_CHECK_RETURN(_lookup_in_flight.load() && id == _lookup_cookie.load(), BROWSER_CODE_FAILED);
    _lookup_cookie = -1;
    _last_lookup_tick = static_cast<int64_t>(platform::get_tick_count());
    _lookup_in_flight = false;
    bool found = false;
    BrowserCode ret = BROWSER_CODE_FAILED;
    if (result == HTTP_TASK_SUCCESS) {
        ret = parse_httpdns_info(body, found);
    }
    if (!found) {
        if (curl_code == CURLE_OPERATION_TIMEDOUT) {
            boost::recursive_mutex::scoped_lock lock(_cache_mutex);
            _reserved_v6_address.clear();
        }
        // Back to the system resolver for every known host.
        reset_domain_ip_cache();
    }
    ++_lookup_count;
    return ret;
}

BrowserCode HttpDns::parse_httpdns_info(const std::string& body, bool& found) {
    found = false;
    std::set<std::string> known;
    {
        boost::recursive_mutex::scoped_lock lock(_cache_mutex);
        for (const auto& entry : _map_domain_ip) {
            known.insert(entry.first);
        }
    }
    HttpDnsAnswer answer;
    std::string error;
    if (parse_http_dns_answer(body, known, answer, error) != BROWSER_CODE_SUCCESS) {
        internal_log(LOG_CLASS_DEBUG, "HttpDns::parse_speed_info exception[%s]", error.c_str());
        return BROWSER_CODE_FAILED;
    }
    if (answer.ttl <= 0) {
        return BROWSER_CODE_FAILED;
    }
    for (const auto& host : answer.hosts) {
        found = found || !host.second.empty();
    }
    if (!found) {
        return BROWSER_CODE_SUCCESS;
    }
    boost::recursive_mutex::scoped_lock lock(_cache_mutex);
    for (const auto& host : answer.hosts) {
        std::map<std::string, std::set<std::string> >::iterator it = _map_domain_ip.find(host.first);
        if (it != _map_domain_ip.end()) {
            it->second = std::set<std::string>(host.second.begin(), host.second.end());
        }
    }
    _ttl = answer.ttl;
    return BROWSER_CODE_SUCCESS;
}

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra
