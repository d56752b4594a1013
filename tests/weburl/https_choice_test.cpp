#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/seams_for_testing.h"
#include "support/queues.h"
#include "weburl/web_url_manager.h"
#include "weburl/weburl_test_support.h"

namespace quendra::drovik::lumivex::test {

namespace quendra::drovik::lumivex::test {
namespace {

std::string rollback_settings(const std::string& extra) {
    return "{\"system_limit\": {\"network_rollback_https_error\": \"7|28\"" + extra + "}}";
}

using HttpsChoiceTest = WebUrlTest;

TEST_F(HttpsChoiceTest, WhichRequestsCount) {
    struct Case {
        const char* name;
        std::string settings;
        int retry, http_code, network_code;
        bool https;
    };
    const std::vector<Case> cases = {
        {"defaults", "{}", 2, 0, 28, true},
        {"first attempt", rollback_settings(""), 0, 200, 0, true},
        {"third attempt, listed code", rollback_settings(""), 2, 0, 28, false},
        {"third attempt, other listed code", rollback_settings(""), 3, 0, 7, false},
        {"second attempt", rollback_settings(""), 1, 0, 28, true},
        {"an HTTP answer came", rollback_settings(""), 2, 404, 28, true},
        {"code not listed", rollback_settings(""), 2, 0, 35, true},
        {"counting off", rollback_settings(", \"network_rollback_https\": 2"), 2, 0, 28, true},
        {"empty piece never matches", "{\"system_limit\": {\"network_rollback_https_error\": \"|28\"}}", 2, 0, 0,
         true},
        {"leading empty piece", "{\"system_limit\": {\"network_rollback_https_error\": \"|28\"}}", 2, 0, 28, false},
        {"https off", "{\"system_limit\": {\"network_switch_https\": 0}}", 0, 200, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSettings settings(c.settings);
        EXPECT_EQ(c.https, _manager->is_using_https(c.retry, c.http_code, c.network_code));
        EXPECT_EQ(!c.https && c.settings.find("switch") == std::string::npos,
                  _manager->is_need_rollback_https(c.retry, c.http_code, c.network_code));
    }
}

TEST_F(HttpsChoiceTest, CountedRequestsStartAWindowThatEndsByTime) {
    ScopedSettings settings(rollback_settings(", \"network_rollback_https_count\": 3, "
                                              "\"network_rollback_https_time\": 600"));
    // Two counted requests go over HTTP; the others stay on HTTPS.
    EXPECT_FALSE(_manager->is_using_https(2, 0, 28));
    EXPECT_TRUE(_manager->is_using_https(0, 200, 0));
    EXPECT_FALSE(_manager->is_using_https(2, 0, 7));
    drain_queues();
    EXPECT_FALSE(_capture.contains("开始全局回退"));
    // The third starts the window: from then on every request uses HTTP and
    // nothing is counted.
    EXPECT_FALSE(_manager->is_using_https(2, 0, 28));
    ASSERT_TRUE(_capture.wait_for("回退HTTPS次数达到最大[3],开始全局回退"));
    EXPECT_FALSE(_manager->is_using_https(0, 200, 0));

    // 600 s asked for, 1200 s at least.
    base::seams::advance_clock_for_testing(std::chrono::seconds(1199));
    EXPECT_FALSE(_manager->is_using_https(0, 200, 0));
    base::seams::advance_clock_for_testing(std::chrono::seconds(2));
    EXPECT_TRUE(_manager->is_using_https(0, 200, 0));
    ASSERT_TRUE(_capture.wait_for("HTTPS全局回退时间[1201s]耗尽，退出全局回退"));
    for (const auto& line : _capture.lines()) {
        if (line.text.find("全局回退") != std::string::npos) {
            EXPECT_EQ(64, line.level);
        }
    }
    // The count started again from 0 when the window opened.
    EXPECT_FALSE(_manager->is_using_https(2, 0, 28));
    EXPECT_FALSE(_manager->is_using_https(2, 0, 28));
    EXPECT_TRUE(_manager->is_using_https(0, 200, 0));
}

TEST_F(HttpsChoiceTest, ThresholdOfZeroStartsAtTheFirstCountedRequest) {
    ScopedSettings settings(rollback_settings(", \"network_rollback_https_count\": 0"));
    EXPECT_TRUE(_manager->is_using_https(0, 200, 0));
    EXPECT_FALSE(_manager->is_using_https(2, 0, 28));
    EXPECT_FALSE(_manager->is_using_https(0, 200, 0));
    // Turning HTTPS off does not look at the window; turning it on again does.
    {
        ScopedSettings off("{\"system_limit\": {\"network_switch_https\": 0}}");
        EXPECT_FALSE(_manager->is_using_https(0, 200, 0));
    }
    ScopedSettings back(rollback_settings(""));
    base::seams::advance_clock_for_testing(std::chrono::seconds(43200));
    EXPECT_TRUE(_manager->is_using_https(0, 200, 0));
}

TEST_F(HttpsChoiceTest, ABuilderOnTheThirdAttemptUsesTheHttpRoot) {
    ScopedSettings settings(rollback_settings(""));
    std::string url;
    ASSERT_EQ(0, _manager->get_lumi_vex_gettags_url(url, 2, 0, 28));
    EXPECT_EQ(0u, url.find("http://api.drovik.example/aipic/image/gettags"));
    ASSERT_EQ(0, _manager->get_lumi_vex_gettags_url(url, 1, 0, 28));
    EXPECT_EQ(0u, url.find("https://api.drovik.example/aipic/image/gettags"));
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test

}  // namespace quendra::drovik::lumivex::test
