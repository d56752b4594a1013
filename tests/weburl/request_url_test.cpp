#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/platform_api_mac.h"
#include "base/seams_for_testing.h"
#include "base/util.h"
#include "support/queues.h"
#include "weburl/request_signature.h"
#include "weburl/web_url_manager.h"
#include "weburl/weburl_test_support.h"

namespace quendra::drovik::lumivex::test {
namespace {

using weburl::WebUrlManager;

const long long kGoldenTime = 1700000000;

// Anchors the server time at kGoldenTime with the tick count just past it,
// so the signature uses exactly that time.
void anchor_golden_time(WebUrlManager& manager) {
    ASSERT_EQ(0, manager.set_timestamp(kGoldenTime));
    base::seams::advance_clock_for_testing(std::chrono::milliseconds(10));
}

std::string decoded_log_id(const std::string& url_encoded) {
    std::string base64 = base::util::url_decode(url_encoded);
    int length = 0;
    std::unique_ptr<char[]> bytes(base::util::base64_decode(base64.data(), static_cast<int>(base64.size()), &length));
    return bytes ? std::string(bytes.get(), static_cast<size_t>(length)) : std::string();
}

// ---- Signature -----------------------------------------------------------------

// Vectors computed apart from this code (RC4 and SHA-1 of the documented
// message); the third key decrypts to "ab\0cd" and signs as "ab".
TEST(RequestSignature, GoldenVectors) {
    struct Case {
        const char* uk;
        const char* raw_key;
        const char* expected;
    };
    const Case cases[] = {
        {"1234567890123456", "EIGhghDQ+r4r+H6G65C6nw==", "6c6f1f40b99c4c014804abf2069539400eb1ff78"},
        {"1234567890", "+h3HMmxvJHb8sHgLa9W+Rw==", "c56f2b537dd3daf7bbc7fa2ca3bf0fb83e151b48"},
        {"1234567890", "q071Yjw=", "7d5d93f6a5a5b76cf2f5dd71269125edcd2cea90"},
    };
    QueuesRunning queues;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw_key);
        WebUrlManager manager;
        ASSERT_EQ(0, manager.initialize());
        ASSERT_EQ(0, manager.set_common_param(golden_client_document().c_str()));
        ASSERT_EQ(0, manager.init_internal_state(LoginDocument()
                                                     .with("uk", std::string("\"") + c.uk + "\"")
                                                     .with("sign_key", std::string("\"") + c.raw_key + "\"")
                                                     .with("vip_flag", "0")
                                                     .json()));
        std::string key;
        ASSERT_EQ(0, manager.decrypt_sign_key(c.raw_key, key));
        EXPECT_EQ(c.expected, weburl::request_signature("QXUSS_TEST_VALUE", c.uk, key, kGoldenTime, "DEV-UID_01"));

        anchor_golden_time(manager);
        std::string tail;
        ASSERT_EQ(0, manager.get_common_param(tail));
        std::string expected_start = std::string(golden_tail()) + "&rand=" + c.expected + "&time=1700000000&vip=0&logid=";
        EXPECT_EQ(expected_start, tail.substr(0, expected_start.size()));
        base::seams::reset_clock_for_testing();
    }
}

TEST(RequestSignature, MaskHidesOnlyTheRandValue) {
    EXPECT_EQ("https://h/p?a=1&rand=***&time=5", weburl::mask_request_signature("https://h/p?a=1&rand=abc&time=5"));
    EXPECT_EQ("https://h/p?rand=***", weburl::mask_request_signature("https://h/p?rand=abc"));
    EXPECT_EQ("https://h/p?brand=x&rand=***", weburl::mask_request_signature("https://h/p?brand=x&rand=y"));
    EXPECT_EQ("https://h/p?x=1", weburl::mask_request_signature("https://h/p?x=1"));
}

// ---- The query tail --------------------------------------------------------------

using QueryTailTest = WebUrlTest;

TEST_F(QueryTailTest, BeforeLoginItIsUnsigned) {
    ASSERT_EQ(0, _manager->set_common_param(golden_client_document().c_str()));
    std::string tail;
    ASSERT_EQ(0, _manager->get_common_param(tail));
    std::string start = std::string(golden_tail()) + "&vip=0&logid=";
    EXPECT_EQ(start, tail.substr(0, start.size()));
    EXPECT_EQ(std::string::npos, tail.find("rand="));
    EXPECT_EQ(std::string::npos, tail.find("time="));
}

TEST_F(QueryTailTest, CuidAndEncoding) {
    ASSERT_EQ(0, _manager->set_common_param(
                     "{\"client_type\":3,\"channel\":\"a b\",\"app_version\":\"1.0-b\",\"devuid\":\"d/1\"}"));
    std::string tail;
    _manager->get_common_param(tail);
    EXPECT_EQ(0u, tail.find("clienttype=3&channel=a%20b&version=1.0-b&devuid=d%2f1&devarch=arm64&vip=0&logid="));
    ASSERT_EQ(0, _manager->set_common_param("{\"cuid\":\"42\"}"));
    _manager->get_common_param(tail);
    EXPECT_NE(std::string::npos, tail.find("&devuid=d%2f1&cuid=42&devarch=arm64&"));
}

TEST_F(QueryTailTest, ServerTimeFollowsTheTickCountFromTheAnchor) {
    ASSERT_EQ(0, _manager->init_internal_state(LoginDocument().json()));
    // Before an anchor, and while the tick count has not moved past it, the
    // local clock stands in.
    long long local = base::platform::get_current_time();
    EXPECT_LE(std::abs(_manager->get_current_sys_time() - local), 2);
    ASSERT_EQ(0, _manager->set_timestamp(1000000));
    // One reading: the tick count may move past the anchor between two.
    const long long anchored = _manager->get_current_sys_time();
    if (anchored != 1000000) {
        EXPECT_LE(std::abs(anchored - local), 2);
    }
    base::seams::advance_clock_for_testing(std::chrono::milliseconds(2500));
    EXPECT_EQ(1000002, _manager->get_current_sys_time());
    std::string tail;
    ASSERT_EQ(0, _manager->get_common_param(tail));
    EXPECT_EQ("1000002", query_value("?" + tail, "time"));
}

TEST_F(QueryTailTest, LogIdIsSecondsAndTheSeededRandomValue) {
    base::seams::seed_random_for_testing(4242);
    int32_t first = base::seams::next_random();
    base::seams::seed_random_for_testing(4242);
    std::string tail;
    ASSERT_EQ(0, _manager->get_common_param(tail));
    std::string log_id = decoded_log_id(query_value("?" + tail, "logid"));
    size_t comma = log_id.find(',');
    ASSERT_NE(std::string::npos, comma);
    EXPECT_LE(std::abs(std::stoll(log_id.substr(0, comma)) - base::platform::get_current_time()), 2);
    EXPECT_EQ(std::to_string(first), log_id.substr(comma + 1));

    // Two tails in the same second still differ in their log id.
    std::string again;
    _manager->get_common_param(again);
    EXPECT_NE(query_value("?" + tail, "logid"), query_value("?" + again, "logid"));
    std::string id;
    EXPECT_EQ(0, _manager->get_random_id(id));
    EXPECT_NE(std::string::npos, decoded_log_id(id).find(','));
}

// ---- The URL builders ------------------------------------------------------------

using UrlBuilderTest = WebUrlTest;

TEST_F(UrlBuilderTest, TemplatesAndJoins) {
    const std::string root = weburl::kDefaultDrovikHttpsRoot;
    const std::string tail = std::string(golden_tail()) + "&rand=";
    struct Case {
        const char* name;
        std::function<int(WebUrlManager&, std::string&)> build;
        std::string before_tail;
    };
    const std::vector<Case> cases = {
        {"diff", [](WebUrlManager& m, std::string& u) { return m.get_lumi_vex_diff_url(u, 0, 200, 0); },
         "aipic/image/diff?block_list=1&"},
        {"batch diff", [](WebUrlManager& m, std::string& u) { return m.get_batch_lumi_vex_diff_url(u, 0, 200, 0); },
         "aipic/batch/imagediff?block_list=1&"},
        {"tags", [](WebUrlManager& m, std::string& u) { return m.get_lumi_vex_gettags_url(u, 0, 200, 0); },
         "aipic/image/gettags?key=tag&"},
        {"vector diff",
         [](WebUrlManager& m, std::string& u) { return m.get_batch_pic_vector_diff_url(u, 0, 200, 0); },
         "iss/batch/diff?&"},
        {"precreate personal",
         [](WebUrlManager& m, std::string& u) { return m.get_precreate_url(u, 0, 200, 0, "0"); },
         "api/precreate?"},
        {"precreate enterprise",
         [](WebUrlManager& m, std::string& u) { return m.get_precreate_url(u, 0, 200, 0, "77"); },
         "mid_enterprise_v2/api/precreate?app_id=300072&cid=77&"},
        {"precreate empty cid",
         [](WebUrlManager& m, std::string& u) { return m.get_precreate_url(u, 0, 200, 0, ""); },
         "mid_enterprise_v2/api/precreate?app_id=300072&cid=&"},
        {"partlist personal",
         [](WebUrlManager& m, std::string& u) { return m.get_partlist_url(u, 0, 200, 0, "0"); },
         "api/batch/getpartlist?"},
        {"partlist enterprise",
         [](WebUrlManager& m, std::string& u) { return m.get_partlist_url(u, 0, 200, 0, "9"); },
         "mid_enterprise_v2/api/getpartlist?app_id=300072&cid=9&"},
        {"commit inc", [](WebUrlManager& m, std::string& u) { return m.get_commit_inc_url(u, 0, 200, 0); },
         "workspace/increasecommit?"},
        {"commit personal", [](WebUrlManager& m, std::string& u) { return m.get_commit_url(u, 0, 200, 0, "0"); },
         "api/create?a=commit&"},
        {"commit enterprise", [](WebUrlManager& m, std::string& u) { return m.get_commit_url(u, 0, 200, 0, "5"); },
         "mid_enterprise_v2/api/create?a=commit&app_id=300072&cid=5&"},
        {"app cfg", [](WebUrlManager& m, std::string& u) { return m.get_app_cfg_url(u); }, "api/cfginvoke?"},
        {"set switch",
         [](WebUrlManager& m, std::string& u) { return m.get_product_common_set_switch_url(0, 200, 0, "k=v", u); },
         "api/account/setdeviceswitch?k=v&"},
        {"get switch",
         [](WebUrlManager& m, std::string& u) { return m.get_product_common_get_switch_url(0, 200, 0, 3, 4, u); },
         "api/account/getdeviceswitch?seg=3&switch=4&"},
        {"check device",
         [](WebUrlManager& m, std::string& u) { return m.get_check_device_status_url(0, 200, 0, u); },
         "api/device/anticheck?"},
        {"backup flow", [](WebUrlManager& m, std::string& u) { return m.get_backup_flow_url(u, 0, 200, 0); },
         "api/backupquota/check?"},
        {"legal account",
         [](WebUrlManager& m, std::string& u) { return m.get_check_legal_account_url(0, 200, 0, "", u); },
         "api/checkapl/download?"},
    };
    ASSERT_EQ(0, _manager->set_common_param(golden_client_document().c_str()));
    ASSERT_EQ(0, _manager->init_internal_state(LoginDocument().json()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string url;
        ASSERT_EQ(0, c.build(*_manager, url));
        EXPECT_EQ(root + c.before_tail + tail, url.substr(0, root.size() + c.before_tail.size() + tail.size()));
        add_secrets({query_value(url, "rand")});
    }
}

TEST_F(UrlBuilderTest, SecondLogIdAndPath) {
    std::string url;
    ASSERT_EQ(0, _manager->get_check_legal_account_url(0, 200, 0, "", url));
    size_t first = url.find("&logid=");
    size_t second = url.rfind("&logid=");
    ASSERT_NE(first, second);
    EXPECT_EQ(std::string::npos, url.find('&', second + 1));
    ASSERT_EQ(0, _manager->get_check_legal_account_url(0, 200, 0, "/a b/c", url));
    EXPECT_EQ(url.size() - std::string("&path=%2fa%20b%2fc").size(), url.rfind("&path=%2fa%20b%2fc"));
    ASSERT_EQ(0, _manager->get_backup_flow_url(url, 0, 200, 0));
    EXPECT_NE(url.find("&logid="), url.rfind("&logid="));
}

TEST_F(UrlBuilderTest, BatchFlagPicksTheEndpoint) {
    std::string url;
    bool batch = true;
    ASSERT_EQ(0, _manager->get_lumi_vex_diff_url(url, batch, 0, 200, 0));
    EXPECT_FALSE(batch);
    EXPECT_NE(std::string::npos, url.find("/aipic/image/diff?block_list=1&clienttype="));
    ASSERT_EQ(0, _manager->init_internal_state(LoginDocument().with("batch_diff_mode", "true").json()));
    ASSERT_EQ(0, _manager->get_lumi_vex_diff_url(url, batch, 0, 200, 0));
    EXPECT_TRUE(batch);
    EXPECT_NE(std::string::npos, url.find("/aipic/batch/imagediff?block_list=1&clienttype="));
}

TEST_F(UrlBuilderTest, ThumbnailNeedsItsRootSetting) {
    std::string url = "untouched";
    EXPECT_EQ(5, _manager->get_thumbnail_url("/p/x.jpg", 1, 2, 3, url));
    EXPECT_EQ("untouched", url);
    ScopedSettings settings("{\"url\": {\"ulv_thumbnail_root_path\": \"https://thumb.example/\"}}");
    ASSERT_EQ(0, _manager->get_thumbnail_url("/p/x.jpg", 1, 2, 3, url));
    EXPECT_EQ(0u, url.find("https://thumb.example/rest/2.0/ulv/thumbnail?app_id=300071&method=generate&ec=1"
                           "&path=%2fp%2fx%2ejpg&quality=3&height=2&width=1&clienttype="));
}

TEST_F(UrlBuilderTest, EmptyRootsAfterUninitialize) {
    _manager->uninitialize();
    std::string url = "untouched";
    EXPECT_EQ(5, _manager->get_app_cfg_url(url));
    EXPECT_EQ(5, _manager->get_product_common_set_switch_url(0, 200, 0, "q", url));
    EXPECT_EQ(5, _manager->get_product_common_get_switch_url(0, 200, 0, 1, 2, url));
    EXPECT_EQ("untouched", url);
    // The others start with the template's path.
    ASSERT_EQ(0, _manager->get_lumi_vex_gettags_url(url, 0, 200, 0));
    EXPECT_EQ(0u, url.find("aipic/image/gettags?key=tag&clienttype="));
}

TEST_F(UrlBuilderTest, RequestsOverHttpAreLoggedWithTheSignatureMasked) {
    ScopedSettings settings("{\"system_limit\": {\"network_switch_https\": 0}}");
    ASSERT_EQ(0, _manager->init_internal_state(LoginDocument().json()));
    std::string url;
    ASSERT_EQ(0, _manager->get_lumi_vex_gettags_url(url, 0, 200, 0));
    EXPECT_EQ(0u, url.find("http://api.drovik.example/aipic/image/gettags?key=tag&"));
    std::string rand = query_value(url, "rand");
    ASSERT_EQ(40u, rand.size());
    add_secrets({rand});
    ASSERT_TRUE(_capture.wait_for("WebUrlManager::get_lumi_vex_gettags_url over http url=[http://api.drovik.example/"));
    EXPECT_TRUE(_capture.contains("&rand=***&time="));
    for (const auto& line : _capture.lines()) {
        if (line.text.find("over http") != std::string::npos) {
            EXPECT_EQ(48, line.level);
        }
    }
    // Over HTTPS nothing is logged.
    ScopedSettings https("{}");
    _capture.clear();
    ASSERT_EQ(0, _manager->get_lumi_vex_gettags_url(url, 0, 200, 0));
    drain_queues();
    EXPECT_FALSE(_capture.contains("over http"));
}

// One thread hands in the login states of two users, in turn, while others
// build URLs: every URL is signed wholly as one of the two users.
TEST_F(UrlBuilderTest, DocumentsAppliedWhileUrlsAreBuilt) {
    struct User {
        std::string uk;
        std::string raw_key;
        std::string key;
        std::string qxuss;
    };
    const User users[] = {
        {"1234567890123456", "EIGhghDQ+r4r+H6G65C6nw==", "0123456789abcdef", "QXUSS_TEST_VALUE"},
        {"1234567890", "+h3HMmxvJHb8sHgLa9W+Rw==", "0123456789abcdef", "QXUSS_OTHER_VALUE"},
    };
    add_secrets({"QXUSS_OTHER_VALUE", "+h3HMmxvJHb8sHgLa9W+Rw=="});
    ASSERT_EQ(0, _manager->set_common_param(golden_client_document().c_str()));
    auto doc = [&](const User& u, int i) {
        return LoginDocument()
            .with("uk", "\"" + u.uk + "\"")
            .with("sign_key", "\"" + u.raw_key + "\"")
            .with("qxuss", "\"" + u.qxuss + "\"")
            .with("mdr", "\"folder_" + std::to_string(i % 3) + "\"")
            .json();
    };
    ASSERT_EQ(0, _manager->init_internal_state(doc(users[0], 0)));

    std::atomic<bool> stop(false);
    std::atomic<int> mixed(0);
    std::atomic<int> built(0);
    std::thread writer([&] {
        for (int i = 0; i < 400; ++i) {
            _manager->init_internal_state(doc(users[i % 2], i));
            _manager->set_common_param("{\"ua\": \"agent\", \"cuid\": \"42\"}");
            _manager->set_timestamp(kGoldenTime + i);
        }
        stop = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                std::string url;
                if (_manager->get_batch_pic_vector_diff_url(url, 0, 200, 0) != 0) {
                    ++mixed;
                    continue;
                }
                std::string rand = query_value(url, "rand");
                long long time = std::stoll(query_value(url, "time"));
                bool matches = false;
                for (const auto& u : users) {
                    matches = matches || rand == weburl::request_signature(u.qxuss, u.uk, u.key, time, "DEV-UID_01");
                }
                if (!matches || url.find(golden_tail()) == std::string::npos) {
                    ++mixed;
                }
                ++built;
            }
        });
    }
    writer.join();
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_EQ(0, mixed.load());
    EXPECT_GT(built.load(), 0);
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
