// The Set-Cookie cache: cookies go back only to the hosts a browser would
// send them to, and the cache stays bounded.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/http/http_engine.h"
#include "base/http/http_set_cookie_cache.h"
#include "base/seams_for_testing.h"
#include "support/http_engine_harness.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace http = quendra::drovik::base::http;
namespace seams = quendra::drovik::base::seams;

// The Cookie header the server received for one request to url.
std::string cookie_sent(EngineHarness& h, const std::string& url, const std::string& caller_cookie = "") {
    int id = 0;
    EXPECT_EQ(0, h.engine->download_to_memory(url, caller_cookie, {}, h.recorder.callback(), &id));
    EXPECT_TRUE(h.recorder.wait_done(id));
    return h.recorder.outcome(id).body;
}

TEST(HttpEngineCookie, ACookieGoesBackOnlyToTheHostsItBelongsTo) {
    EngineHarness h;
    h.server.route("/set", reply(200, "", {{"Set-Cookie", "plain=ip-only"}}));
    h.server.route("/set-domain", reply(200, "", {{"Set-Cookie", "shared=all; Domain=app.localhost; Path=/"},
                                                  {"Set-Cookie", "mine=a-only"},
                                                  {"Set-Cookie", "foreign=x; Domain=example.com"}}));
    h.server.route("/echo", echo_cookie());

    cookie_sent(h, h.server.http_url("/set", "127.0.0.1"));
    EXPECT_EQ("plain=ip-only", cookie_sent(h, h.server.http_url("/echo", "127.0.0.1")));
    // The server takes it back, and sets it again.
    h.server.route("/unset", reply(200, "", {{"Set-Cookie", "plain=; Max-Age=0"}}));
    cookie_sent(h, h.server.http_url("/unset", "127.0.0.1"));
    EXPECT_EQ("", cookie_sent(h, h.server.http_url("/echo", "127.0.0.1")));
    cookie_sent(h, h.server.http_url("/set", "127.0.0.1"));
    EXPECT_EQ("plain=ip-only", cookie_sent(h, h.server.http_url("/echo", "127.0.0.1")));
    EXPECT_EQ("", cookie_sent(h, h.server.http_url("/echo", "localhost")));

    cookie_sent(h, h.server.http_url("/set-domain", "a.app.localhost"));
    const std::string on_a = cookie_sent(h, h.server.http_url("/echo", "a.app.localhost"));
    EXPECT_NE(std::string::npos, on_a.find("shared=all"));
    EXPECT_NE(std::string::npos, on_a.find("mine=a-only"));
    EXPECT_EQ(std::string::npos, on_a.find("foreign"));
    EXPECT_EQ("shared=all", cookie_sent(h, h.server.http_url("/echo", "b.app.localhost")));
    EXPECT_EQ("shared=all", cookie_sent(h, h.server.http_url("/echo", "app.localhost")));
    EXPECT_EQ("", cookie_sent(h, h.server.http_url("/echo", "localhost")));
    EXPECT_EQ("plain=ip-only", cookie_sent(h, h.server.http_url("/echo", "127.0.0.1")));

    // The caller's own cookies travel beside the cached ones.
    const std::string both = cookie_sent(h, h.server.http_url("/echo", "127.0.0.1"), "caller=1");
    EXPECT_NE(std::string::npos, both.find("caller=1"));
    EXPECT_NE(std::string::npos, both.find("plain=ip-only"));
}

TEST(HttpEngineCookie, CacheScopesReplacesAndBoundsLikeABrowser) {
    http::SetCookieCache cache;
    cache.store("api.example.com", "Sid=1; Path=/");
    cache.store("api.example.com", "sid=2");
    std::string text;
    ASSERT_TRUE(cache.find("api.example.com", "SID", text));
    EXPECT_EQ("sid=2", text);
    EXPECT_EQ(1u, cache.size());

    struct Case {
        const char* name;
        const char* host;
        const char* set_cookie;
        const char* visible_to;
        const char* hidden_from;
    } cases[] = {
        {"domain cookie reaches sub-domains", "a.example.com", "d=1; Domain=.example.com", "b.example.com", "example.org"},
        {"domain cookie reaches the domain itself", "a.example.com", "e=1; domain=example.com", "example.com", "badexample.com"},
        {"host-only cookie stays with its host", "a.example.com", "h=1", "a.example.com", "b.example.com"},
        {"an address names only itself", "10.0.0.1", "i=1; Domain=10.0.0.1", "10.0.0.1", "0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cache.store(c.host, c.set_cookie);
        const std::string name = std::string(c.set_cookie).substr(0, 1);
        EXPECT_TRUE(cache.find(c.visible_to, name, text));
        EXPECT_FALSE(cache.find(c.hidden_from, name, text));
    }
    // A public suffix naming the sending host itself keeps the cookie with that host alone.
    cache.store("localhost", "p=1; Domain=localhost");
    EXPECT_TRUE(cache.find("localhost", "p", text));
    EXPECT_FALSE(cache.find("a.localhost", "p", text));
    const size_t before = cache.size();
    cache.store("a.example.com", "x=1; Domain=example.org");
    cache.store("a.example.com", "y=1; Domain=com.example");
    cache.store("10.0.0.1", "z=1; Domain=0.0.1");
    // Public suffixes would reach every site under them.
    cache.store("a.example.com", "s=1; Domain=com");
    cache.store("a.example.co.uk", "t=1; Domain=co.uk");
    cache.store("me.github.io", "g=1; Domain=github.io");
    cache.store("a.localhost", "l=1; Domain=.localhost");
    cache.store("a.example.com", "tab=a\tb");
    cache.store("", "nohost=1");
    cache.store("a.example.com", "=novalue");
    EXPECT_EQ(before, cache.size());

    cache.clear();
    for (int i = 0; i < 70; ++i) {
        cache.store("one.test", "c" + std::to_string(i) + "=v");
    }
    EXPECT_EQ(http::SetCookieCache::kMaxPerHost, cache.size());
    EXPECT_FALSE(cache.find("one.test", "c0", text));
    EXPECT_TRUE(cache.find("one.test", "c69", text));
    for (int host = 0; host < 20; ++host) {
        for (int i = 0; i < 60; ++i) {
            cache.store("h" + std::to_string(host) + ".test", "c" + std::to_string(i) + "=v");
        }
    }
    EXPECT_EQ(http::SetCookieCache::kMaxTotal, cache.size());
    EXPECT_TRUE(cache.find("h19.test", "c59", text));
    EXPECT_FALSE(cache.find("one.test", "c10", text));
}

TEST(HttpEngineCookie, ALifetimeThatIsOverDeletesTheCookieAndOneThatEndsStopsIt) {
    seams::ScopedClockOffset clock;
    http::SetCookieCache cache;
    std::string text;
    struct Case {
        const char* name;
        const char* deletion;
    } deletions[] = {
        {"Max-Age 0", "sid=; Max-Age=0"},
        {"negative Max-Age", "sid=; Max-Age=-1"},
        {"Expires in the past", "sid=; Expires=Thu, 01 Jan 1970 00:00:01 GMT"},
        {"Expires in the past, cookie date form", "sid=gone; expires=Wed, 09-Jun-2021 10:18:14 GMT; Path=/"},
        {"Max-Age 0 wins over a later Expires", "sid=; Expires=Fri, 01 Jan 2100 00:00:00 GMT; Max-Age=0"},
    };
    for (const Case& c : deletions) {
        SCOPED_TRACE(c.name);
        cache.store("api.example.com", "sid=1");
        ASSERT_TRUE(cache.find("api.example.com", "sid", text));
        cache.store("api.example.com", c.deletion);
        EXPECT_FALSE(cache.find("api.example.com", "sid", text));
        EXPECT_EQ(0u, cache.size());
    }
    cache.store("api.example.com", "short=1; Max-Age=60");
    cache.store("api.example.com", "dated=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT");
    cache.store("api.example.com", "odd=1; Max-Age=soon");
    EXPECT_EQ(3u, cache.cookies_for("api.example.com").size());
    clock.advance(std::chrono::seconds(61));
    EXPECT_FALSE(cache.find("api.example.com", "short", text));
    EXPECT_TRUE(cache.find("api.example.com", "dated", text));
    EXPECT_TRUE(cache.find("api.example.com", "odd", text));
    EXPECT_EQ(2u, cache.cookies_for("api.example.com").size());
}

TEST(HttpEngineCookie, JoinedCookieStringCarriesCachedCookiesInNameOrder) {
    EngineHarness h;
    http::SetCookieCache& cache = http::HttpEngine::set_cookie_cache_for_testing();
    cache.clear();
    std::string out;
    ASSERT_EQ(0, h.engine->add_setcookie_to_cookie("https://host.test/x", "a=1; b=2", out));
    EXPECT_EQ("a=1; b=2", out);
    h.engine->on_set_cookie_arrived("host.test", "zeta=1");
    h.engine->on_set_cookie_arrived("host.test", "alpha=2; Secure");
    ASSERT_EQ(0, h.engine->add_setcookie_to_cookie("https://host.test/x", "", out));
    const std::string sep = http::HTTPENGINE_COOKIE_SEPERATOR;
    EXPECT_EQ(sep + "host.test\tFALSE\t/\tTRUE\t0\talpha\t2" + sep + "host.test\tFALSE\t/\tFALSE\t0\tzeta\t1", out);
    ASSERT_EQ(0, h.engine->add_setcookie_to_cookie("https://other.test/x", "c=3", out));
    EXPECT_EQ("c=3", out);
    std::string text;
    EXPECT_EQ(0, h.engine->get_cache_cookie("host.test", "ZETA", text));
    EXPECT_EQ("zeta=1", text);
    EXPECT_EQ(1, h.engine->get_cache_cookie("other.test", "zeta", text));
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
