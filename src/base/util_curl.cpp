#include <arpa/inet.h>

#include <exception>
#include <string>

#include "base/http/http_engine_defs.h"
#include "base/log.h"
#include "base/url_parser.h"
#include "base/util.h"
#include "weburl/web_url_manager.h"

namespace quendra {
namespace drovik {
namespace base {
namespace util {

namespace {

// The setting, or the host of the built-in HTTPS root when it is missing or
// empty: a cookie without a domain would go to every host.
std::string cookie_domain() {
    std::string domain;
    if (get_app_setting_value_by_key("url", "cookie_domain", domain) && !domain.empty()) {
        return domain;
    }
    UrlParser root;
    root.parse(weburl::kDefaultDrovikHttpsRoot);
    return root.get_host();
}

// libcurl before 8.8.0 percent-decodes the proxy user and password given as
// options; escaping every '%' hands the text over exactly on either side.
std::string proxy_credential(const std::string& text) {
    static const bool decodes = curl_version_info(CURLVERSION_NOW)->version_num < 0x080800;
    if (!decodes || text.find('%') == std::string::npos) {
        return text;
    }
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (char c : text) {
        escaped += c;
        if (c == '%') {
            escaped += "25";
        }
    }
    return escaped;
}

}  // namespace

BrowserCode convert_proxy_type(int type, int& curl_type) {
    switch (type) {
        case http::NETWORK_PROXY_HTTP: curl_type = CURLPROXY_HTTP; return BROWSER_CODE_SUCCESS;
        case http::NETWORK_PROXY_SOCKS4: curl_type = CURLPROXY_SOCKS4; return BROWSER_CODE_SUCCESS;
        case http::NETWORK_PROXY_SOCKS5: curl_type = CURLPROXY_SOCKS5; return BROWSER_CODE_SUCCESS;
        default: return BROWSER_CODE_INVALID_ARGUMENT;
    }
}

BrowserCode set_curl_proxy(CURL* handle, int curl_type, const std::string& host, int port,
                           const std::string& user, const std::string& password) {
    LVX_CHECK_RETURN(handle != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    if (host.empty()) {
        return BROWSER_CODE_SUCCESS;
    }
    try {
        const std::string address = curl_is_ipv6(host) ? "[" + host + "]" : host;
        LVX_CHECK_RETURN(curl_easy_setopt(handle, CURLOPT_PROXY, address.c_str()) == CURLE_OK, BROWSER_CODE_FAILED);
        LVX_CHECK_RETURN(curl_easy_setopt(handle, CURLOPT_PROXYPORT, static_cast<long>(port)) == CURLE_OK,
                         BROWSER_CODE_FAILED);
        LVX_CHECK_RETURN(curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(curl_type)) == CURLE_OK,
                         BROWSER_CODE_FAILED);
        if (!user.empty()) {
            LVX_CHECK_RETURN(curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, proxy_credential(user).c_str()) == CURLE_OK,
                             BROWSER_CODE_FAILED);
        }
        if (!password.empty()) {
            LVX_CHECK_RETURN(curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, proxy_credential(password).c_str()) == CURLE_OK,
                             BROWSER_CODE_FAILED);
        }
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "set_curl_proxy exception[%s]", e.what());
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode cookie_add_domain(const std::list<std::string>& cookies, std::string& out) {
    try {
        const std::string domain = cookie_domain();
        std::string joined = out;
        for (const std::string& cookie : cookies) {
            if (cookie.empty()) {
                continue;
            }
            if (!joined.empty()) {
                joined += http::HTTPENGINE_COOKIE_SEPERATOR;
            }
            joined += cookie;
            joined += "; domain=";
            joined += domain;
        }
        out.swap(joined);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "cookie_add_domain exception[%s]", e.what());
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

bool curl_is_ipv6(const std::string& text) {
    if (text.find('\0') != std::string::npos) {
        return false;
    }
    struct in6_addr address;
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

}  // namespace util
}  // namespace base
}  // namespace drovik
}  // namespace quendra
