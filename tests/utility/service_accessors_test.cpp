#include <string>

#include <gtest/gtest.h>

#include "base/http/http_engine.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/scoped_settings.h"
#include "utility/utility.h"
#include "weburl/web_url_manager.h"
#include "support/session_documents.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace http = base::http;

TEST(UtilityServices, HttpEngineOnlyOnceStarted) {
    QueuesRunning queues;
    EXPECT_FALSE(utility::get_http_engine());
    ASSERT_EQ(0, base::http::g_object_http_engine.initialize());
    EXPECT_TRUE(utility::get_http_engine());
    EXPECT_EQ(base::http::g_object_http_engine.get(), utility::get_http_engine());
}

TEST(UtilityServices, UserAgentLineAndLoginCookies) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    std::string line = "untouched";
    std::string cookie = "untouched";
    utility::get_useragent_and_cookie(line, cookie);
    EXPECT_EQ("untouched", line);
    EXPECT_EQ("untouched", cookie);
    EXPECT_TRUE(capture.wait_for("ASSERT FAIL @ src/utility/utility.cpp("));

    ScopedSettings settings("{\"url\": {\"cookie_domain\": \"cookies.example\"}}");
    ASSERT_EQ(0, weburlmanager_initialize());
    cookie.clear();
    utility::get_useragent_and_cookie(line, cookie);
    EXPECT_EQ("User-Agent: ", line);
    EXPECT_EQ("", cookie);

    ASSERT_EQ(0, get_weburlmanager()->set_common_param("{\"ua\": \"agent/2\"}"));
    ASSERT_EQ(0, get_weburlmanager()->init_internal_state(LoginDocument().json()));
    utility::get_useragent_and_cookie(line, cookie);
    EXPECT_EQ("User-Agent: agent/2", line);
    EXPECT_EQ(std::string("BDUSS=COOKIE_ONE_SECRET; domain=cookies.example") + base::http::HTTPENGINE_COOKIE_SEPERATOR +
                  "PTOKEN=COOKIE_TWO_SECRET; domain=cookies.example",
              cookie);
    drain_queues();
    EXPECT_EQ("", capture.line_with_secret(LoginDocument::secrets()));
    weburlmanager_uninitialize();
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
