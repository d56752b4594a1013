#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/platform_api_mac.h"
#include "support/queues.h"
#include "weburl/web_url_manager.h"
#include "weburl/weburl_test_support.h"

namespace quendra::drovik::lumivex::test {

namespace quendra::drovik::lumivex::test {
namespace {

std::list<std::string> cookies_of(weburl::WebUrlManager& manager) {
    std::list<std::string> cookies;
    manager.get_cookies(cookies);
    return cookies;
}

bool batch_mode_of(weburl::WebUrlManager& manager) {
    std::string url;
    bool batch = false;
    manager.get_lumi_vex_diff_url(url, batch, 0, 200, 0);
    return batch;
}

// ---- The process-wide instance ----------------------------------------------

TEST(WebUrlManagerSingleton, CountsStartsAndLastReleaseTakesItOutOfService) {
    QueuesRunning queues;
    EXPECT_FALSE(get_weburlmanager());
    ASSERT_EQ(0, weburlmanager_initialize());
    boost::shared_ptr<weburl::WebUrlManager> first = get_weburlmanager();
    ASSERT_TRUE(first);
    EXPECT_EQ(0, weburlmanager_initialize());
    EXPECT_EQ(0, weburlmanager_initialize());
    EXPECT_EQ(first, get_weburlmanager());

    weburlmanager_uninitialize();
    weburlmanager_uninitialize();
    EXPECT_EQ(first, get_weburlmanager());
    weburlmanager_uninitialize();
    EXPECT_FALSE(get_weburlmanager());

    // A holder keeps a working object whose client part and roots are gone.
    std::string url;
    EXPECT_EQ(0, first->get_lumi_vex_gettags_url(url, 0, 200, 0));
    EXPECT_EQ(0u, url.find("aipic/image/gettags?key=tag&clienttype="));

    // A release without a start is refused and changes nothing.
    weburlmanager_uninitialize();
    ASSERT_EQ(0, weburlmanager_initialize());
    EXPECT_NE(first, get_weburlmanager());
    weburlmanager_uninitialize();
}

TEST(WebUrlManagerSingleton, EmptyRootSettingFailsTheStart) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    ScopedSettings settings("{\"url\": {\"drovik_https_root_path\": \"\"}}");
    EXPECT_EQ(5, weburlmanager_initialize());
    EXPECT_FALSE(get_weburlmanager());
    EXPECT_TRUE(capture.wait_for("g_webUrlManager->initialize error=5"));
}

TEST(WebUrlManagerSingleton, SettingsReplaceTheBuiltInRoots) {
    QueuesRunning queues;
    ScopedSettings settings("{\"url\": {\"drovik_https_root_path\": \"https://127.0.0.1:9/\"}}");
    weburl::WebUrlManager manager;
    ASSERT_EQ(0, manager.initialize());
    std::string url;
    ASSERT_EQ(0, manager.get_batch_pic_vector_diff_url(url, 0, 200, 0));
    EXPECT_EQ(0u, url.find("https://127.0.0.1:9/iss/batch/diff?&clienttype="));
}

// ---- The login-state document -------------------------------------------------

using LoginStateTest = WebUrlTest;

TEST_F(LoginStateTest, ValidDocumentSetsEveryField) {
    std::string doc = LoginDocument()
                          .with("batch_diff_mode", "true")
                          .with("enable_vector_diff", "\"1\"")
                          .with("wdr", "\"ignored\"")
                          .with("unknown", "{\"nested\": [1, 2]}")
                          .json();
    ASSERT_EQ(0, _manager->init_internal_state(doc));
    EXPECT_EQ("1234567890123456", _manager->get_uk());
    EXPECT_EQ((std::list<std::string>{"BDUSS=COOKIE_ONE_SECRET", "PTOKEN=COOKIE_TWO_SECRET"}), cookies_of(*_manager));
    EXPECT_EQ("EIGhghDQ+r4r+H6G65C6nw==", _manager->get_sk());
    EXPECT_EQ("QXUSS_TEST_VALUE", _manager->get_qxuss());
    EXPECT_EQ("STOKEN_TEST_VALUE", _manager->get_stoken());
    EXPECT_EQ(1, _manager->get_vip_flag());
    EXPECT_EQ(3, _manager->get_vip_level());
    EXPECT_EQ("folder_one", _manager->get_mdr());
    EXPECT_TRUE(_manager->is_enable_vector_diff());
    EXPECT_TRUE(batch_mode_of(*_manager));

    std::string dir;
    EXPECT_EQ(0, _manager->get_personal_cache_dir(dir));
    EXPECT_EQ(base::platform::get_personal_cache_data_dir("1234567890123456", "", "folder_one") + "/", dir);
    EXPECT_EQ('/', dir[0]);

    // The decrypted key signs the tail.
    std::string tail;
    ASSERT_EQ(0, _manager->get_common_param(tail));
    EXPECT_EQ(40u, query_value("?" + tail, "rand").size());

    // The same document again: the cookie list is replaced, not extended.
    ASSERT_EQ(0, _manager->init_internal_state(doc));
    EXPECT_EQ(2u, cookies_of(*_manager).size());
}

TEST_F(LoginStateTest, WithoutFolderNameTheUserIdNamesTheFolder) {
    ASSERT_EQ(0, _manager->init_internal_state(LoginDocument().without("mdr").json()));
    std::string dir;
    _manager->get_personal_cache_dir(dir);
    EXPECT_EQ(base::platform::get_personal_cache_data_dir("1234567890123456", "", "") + "/", dir);
    EXPECT_NE(std::string::npos, dir.find("/quendra_1234567890123456/"));
}

// Documents refused before anything is applied: the manager keeps the state
// of the valid document handed in first.
TEST_F(LoginStateTest, RefusedBeforeAnythingIsApplied) {
    struct Case {
        const char* name;
        std::string doc;
    };
    const std::vector<Case> cases = {
        {"not JSON", "{\"uk\": \"1\","},
        {"empty text", ""},
        {"array", "[{\"uk\": \"1\"}]"},
        {"scalar", "\"uk\""},
        {"uk missing", LoginDocument().without("uk").json()},
        {"uk empty", LoginDocument().with("uk", "\"\"").json()},
        {"uk with letters", LoginDocument().with("uk", "\"12ab\"").json()},
        {"uk negative", LoginDocument().with("uk", "-5").json()},
        {"uk fraction", LoginDocument().with("uk", "1.5").json()},
        {"uk with blank", LoginDocument().with("uk", "\" 12\"").json()},
        {"uk object", LoginDocument().with("uk", "{\"a\": \"1\"}").json()},
        {"mdr climbs up", LoginDocument().with("mdr", "\"..\"").json()},
        {"mdr dot", LoginDocument().with("mdr", "\".\"").json()},
        {"mdr with slash", LoginDocument().with("mdr", "\"a/b\"").json()},
        {"mdr absolute", LoginDocument().with("mdr", "\"/etc\"").json()},
        {"mdr with NUL", LoginDocument().with("mdr", "\"a\\u0000b\"").json()},
        {"mdr array", LoginDocument().with("mdr", "[\"a\"]").json()},
    };
    ASSERT_EQ(0, _manager->init_internal_state(LoginDocument()
                                                   .with("uk", "\"77\"")
                                                   .with("cookies", "[\"FIRST=1\"]")
                                                   .with("qxuss", "\"first\"")
                                                   .with("mdr", "\"first_folder\"")
                                                   .json()));
    std::string dir_before;
    _manager->get_personal_cache_dir(dir_before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(7, _manager->init_internal_state(c.doc));
        EXPECT_EQ("77", _manager->get_uk());
        EXPECT_EQ((std::list<std::string>{"FIRST=1"}), cookies_of(*_manager));
        EXPECT_EQ("first", _manager->get_qxuss());
        EXPECT_EQ("first_folder", _manager->get_mdr());
        std::string dir;
        _manager->get_personal_cache_dir(dir);
        EXPECT_EQ(dir_before, dir);
    }
    drain_queues();
    EXPECT_TRUE(_capture.contains("WebUrlManager::init_internal_state param invalid (\"uk\" is not decimal digits)"));
    EXPECT_TRUE(
        _capture.contains("WebUrlManager::init_internal_state param invalid (\"mdr\" is not a single path component)"));
    EXPECT_TRUE(_capture.contains("WebUrlManager::init_internal_state param invalid (not valid JSON)"));
    EXPECT_TRUE(_capture.contains("WebUrlManager::init_internal_state param invalid (not a JSON object)"));
}

// Failures after the checks keep what the keys before the failing one set.
TEST_F(LoginStateTest, LaterFailuresKeepTheKeysBeforeThem) {
    struct Case {
        const char* name;
        std::string doc;
        bool uk_cookies_key_applied;
        bool qxuss_applied;
        const char* logged;  // the redacted reason, or null for a failed check
    };
    const std::vector<Case> cases = {
        {"cookies missing", LoginDocument().without("cookies").json(), false, false, nullptr},
        {"cookie not a text", LoginDocument().with("cookies", "[\"A=1\", {\"b\": \"2\"}]").json(), false, false,
         "\"cookies\" is not an array of texts"},
        {"sign_key missing", LoginDocument().without("sign_key").json(), false, false, nullptr},
        {"qxuss missing", LoginDocument().without("qxuss").json(), true, false, nullptr},
        {"vip_flag not a number", LoginDocument().with("vip_flag", "\"x\"").json(), true, true,
         "\"vip_flag\" is not an integer"},
        {"vip_level too large", LoginDocument().with("vip_level", "4294967296").json(), true, true,
         "\"vip_level\" is not an integer"},
        {"stoken missing", LoginDocument().without("stoken").json(), true, true, nullptr},
        {"batch flag yes", LoginDocument().with("batch_diff_mode", "\"yes\"").json(), true, true,
         "\"batch_diff_mode\" is not a boolean"},
        {"vector flag 2", LoginDocument().with("enable_vector_diff", "2").json(), true, true,
         "\"enable_vector_diff\" is not a boolean"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _capture.clear();
        ASSERT_EQ(0, _manager->init_internal_state("{\"uk\":\"9\",\"cookies\":[\"OLD=1\"],\"sign_key\":\"\","
                                                   "\"qxuss\":\"old\",\"stoken\":\"old\"}"));
        EXPECT_EQ(7, _manager->init_internal_state(c.doc));
        // The user id passed its check and is always applied.
        EXPECT_EQ("1234567890123456", _manager->get_uk());
        if (c.uk_cookies_key_applied) {
            EXPECT_EQ(2u, cookies_of(*_manager).size());
            EXPECT_EQ("EIGhghDQ+r4r+H6G65C6nw==", _manager->get_sk());
        }
        EXPECT_EQ(c.qxuss_applied ? "QXUSS_TEST_VALUE" : "old", _manager->get_qxuss());
        drain_queues();
        if (c.logged != nullptr) {
            EXPECT_TRUE(_capture.contains(std::string("WebUrlManager::init_internal_state param invalid (") + c.logged +
                                          ")"));
        } else {
            EXPECT_TRUE(_capture.contains("ASSERT FAIL @ "));
        }
    }
}

TEST_F(LoginStateTest, ValueKindsTheDocumentsAccept) {
    struct Case {
        const char* name;
        std::string doc;
        const char* uk;
        bool batch;
        int vip_flag;
    };
    const std::vector<Case> cases = {
        {"uk as number", LoginDocument().with("uk", "123").json(), "123", false, 1},
        {"batch true", LoginDocument().with("batch_diff_mode", "true").json(), "1234567890123456", true, 1},
        {"batch 1", LoginDocument().with("batch_diff_mode", "1").json(), "1234567890123456", true, 1},
        {"batch \"1\"", LoginDocument().with("batch_diff_mode", "\"1\"").json(), "1234567890123456", true, 1},
        {"batch \"false\"", LoginDocument().with("batch_diff_mode", "\"false\"").json(), "1234567890123456", false,
         1},
        {"vip as text", LoginDocument().with("vip_flag", "\"-2\"").json(), "1234567890123456", false, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _manager->init_internal_state(LoginDocument().with("batch_diff_mode", "false").json());
        EXPECT_EQ(0, _manager->init_internal_state(c.doc));
        EXPECT_EQ(c.uk, _manager->get_uk());
        EXPECT_EQ(c.batch, batch_mode_of(*_manager));
        EXPECT_EQ(c.vip_flag, _manager->get_vip_flag());
    }
}

TEST_F(LoginStateTest, CookieShapesAndEmptySigningKey) {
    // A value that is not an array leaves the list empty; so does an empty one.
    ASSERT_EQ(0, _manager->init_internal_state(LoginDocument().with("cookies", "\"A=1\"").json()));
    EXPECT_TRUE(cookies_of(*_manager).empty());
    ASSERT_EQ(0, _manager->init_internal_state(LoginDocument().with("cookies", "{\"a\": \"A=1\"}").json()));
    EXPECT_TRUE(cookies_of(*_manager).empty());
    ASSERT_EQ(0, _manager->init_internal_state(LoginDocument().with("cookies", "[]").json()));
    EXPECT_TRUE(cookies_of(*_manager).empty());

    // An empty or undecodable signing key is accepted and keeps the previous
    // decrypted key; a fresh manager has none, so its requests go unsigned.
    weburl::WebUrlManager fresh;
    ASSERT_EQ(0, fresh.initialize());
    ASSERT_EQ(0, fresh.init_internal_state(LoginDocument().with("sign_key", "\"\"").json()));
    std::string tail;
    fresh.get_common_param(tail);
    EXPECT_EQ(std::string::npos, tail.find("rand="));
    ASSERT_EQ(0, fresh.init_internal_state(LoginDocument().json()));
    ASSERT_EQ(0, fresh.init_internal_state(LoginDocument().with("sign_key", "\"====\"").json()));
    fresh.get_common_param(tail);
    EXPECT_NE(std::string::npos, tail.find("&rand="));
}

TEST_F(LoginStateTest, DecryptSignKeyCodes) {
    std::string out = "untouched";
    EXPECT_EQ(5, _manager->decrypt_sign_key("EIGhghDQ+r4r+H6G65C6nw==", out));
    ASSERT_EQ(0, _manager->init_internal_state(LoginDocument().json()));
    EXPECT_EQ(7, _manager->decrypt_sign_key("", out));
    EXPECT_EQ(1, _manager->decrypt_sign_key("!!!!", out));
    EXPECT_EQ("untouched", out);
    EXPECT_EQ(0, _manager->decrypt_sign_key("EIGhghDQ+r4r+H6G65C6nw==", out));
    EXPECT_EQ("0123456789abcdef", out);
    _manager->set_uk(1234567890);
    EXPECT_EQ(0, _manager->decrypt_sign_key("q071Yjw=", out));
    EXPECT_EQ(std::string("ab\0cd", 5), out);
}

// ---- The client document -------------------------------------------------------

using ClientDocumentTest = WebUrlTest;

TEST_F(ClientDocumentTest, FieldsAndTheUnsignedTail) {
    ASSERT_EQ(0, _manager->set_common_param(golden_client_document().c_str()));
    std::string value;
    _manager->get_user_agent(value);
    EXPECT_EQ("agent/1.0", value);
    _manager->get_channel(value);
    EXPECT_EQ("chan-1", value);
    _manager->get_version(value);
    EXPECT_EQ("7.0.1", value);
    _manager->get_device_id(value, true);
    EXPECT_EQ("DEV-UID_01", value);
    EXPECT_EQ(8u, _manager->get_client_type());
    std::string tail;
    ASSERT_EQ(0, _manager->get_common_param(tail));
    EXPECT_EQ(0u, tail.find(std::string(golden_tail()) + "&vip=0&logid="));
}

TEST_F(ClientDocumentTest, TheFirstChannelStays) {
    std::string channel;
    ASSERT_EQ(0, _manager->set_common_param("{\"channel\": \"\"}"));
    ASSERT_EQ(0, _manager->set_common_param("{\"channel\": \"abc\"}"));
    ASSERT_EQ(0, _manager->set_common_param("{\"channel\": \"def\"}"));
    _manager->get_channel(channel);
    EXPECT_EQ("abc", channel);
    EXPECT_EQ(0, _manager->set_channel("xyz"));
    _manager->get_channel(channel);
    EXPECT_EQ("xyz", channel);
}

TEST_F(ClientDocumentTest, RefusedDocumentsKeepEarlierKeysAndTheTail) {
    struct Case {
        const char* name;
        const char* doc;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"not JSON", "{\"ua\": ", "not valid JSON"},
        {"array", "[1, 2]", "not a JSON object"},
        {"client_type text", "{\"ua\": \"new-agent\", \"client_type\": \"x\"}", "\"client_type\" is not an unsigned integer"},
        {"client_type negative", "{\"ua\": \"new-agent\", \"client_type\": -1}",
         "\"client_type\" is not an unsigned integer"},
        {"proxy_port fraction", "{\"ua\": \"new-agent\", \"proxy_port\": 80.5}", "\"proxy_port\" is not an integer"},
        {"proxy_password object",
         "{\"ua\": \"new-agent\", \"proxy_password\": {\"v\": \"PROXY_PASSWORD_SECRET\"}}",
         "\"proxy_password\" is not a text"},
    };
    ASSERT_EQ(0, _manager->set_common_param(golden_client_document().c_str()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(7, _manager->set_common_param(c.doc));
        std::string tail;
        _manager->get_common_param(tail);
        EXPECT_EQ(0u, tail.find(golden_tail()));
        drain_queues();
        EXPECT_TRUE(_capture.contains(std::string("WebUrlManager::set_common_param param invalid (") + c.logged + ")"));
    }
    std::string ua;
    _manager->get_user_agent(ua);
    EXPECT_EQ("new-agent", ua);
    EXPECT_EQ(7, _manager->set_common_param(nullptr));
}

// ---- Other state -----------------------------------------------------------------

using SessionStateTest = WebUrlTest;

TEST_F(SessionStateTest, TimestampCookiesAndClearing) {
    EXPECT_EQ(7, _manager->set_timestamp(0));
    EXPECT_EQ(7, _manager->set_timestamp(-5));
    ASSERT_EQ(0, _manager->init_internal_state(LoginDocument().json()));
    EXPECT_EQ(2u, cookies_of(*_manager).size());
    {
        ScopedSettings settings(
            "{\"application\": {\"is_open_sandbox\": true, \"sandbox_scene_uid\": \"scene-7\"}}");
        EXPECT_EQ("sandbox_scene_uid=scene-7", cookies_of(*_manager).back());
        EXPECT_EQ(3u, cookies_of(*_manager).size());
    }
    std::string token;
    EXPECT_EQ(0, _manager->get_qxstoken(token));
    EXPECT_EQ(32u, token.size());

    _manager->set_cid("1001");
    _manager->set_uid(5);
    EXPECT_EQ(0, _manager->clear_internal_state_task());
    EXPECT_EQ("", _manager->get_uk());
    EXPECT_TRUE(cookies_of(*_manager).empty());
    EXPECT_EQ("", _manager->get_sk());
    EXPECT_EQ("0", _manager->get_cid());
    EXPECT_EQ(0u, _manager->get_uid());
    EXPECT_EQ(0, _manager->get_vip_flag());
    // The session token stays; the cookie value is gone.
    EXPECT_EQ("STOKEN_TEST_VALUE", _manager->get_stoken());
    token = "untouched";
    EXPECT_EQ(5, _manager->get_qxstoken(token));
    EXPECT_EQ("untouched", token);
    std::string tail;
    _manager->get_common_param(tail);
    EXPECT_EQ(std::string::npos, tail.find("rand="));
}

TEST_F(SessionStateTest, SmallAccessors) {
    std::string out = "untouched";
    EXPECT_EQ(2, _manager->get_corvane_device_uid(out));
    EXPECT_EQ("untouched", out);
    _manager->set_corvane_info("corvane-dev", "1.2");
    EXPECT_EQ(0, _manager->get_corvane_device_uid(out));
    EXPECT_EQ("corvane-dev", out);
    EXPECT_EQ("1.2", _manager->get_corvane_ver());
    EXPECT_EQ(2, _manager->get_corvane_common_param(out));
    _manager->set_uk(-42);
    EXPECT_EQ("-42", _manager->get_uk());
    _manager->set_sk("raw");
    EXPECT_EQ("raw", _manager->get_sk());
    _manager->set_vip_flag_and_level(2, 9);
    EXPECT_EQ(2, _manager->get_vip_flag());
    EXPECT_EQ(9, _manager->get_vip_level());
    _manager->set_speedup_param("fast");
    EXPECT_EQ("fast", _manager->get_speedup_param());
    _manager->set_client_ip("10.0.0.1");
    EXPECT_EQ("10.0.0.1", _manager->get_client_ip());
    _manager->set_device_addr("addr");
    EXPECT_EQ("addr", _manager->get_device_addr());
    std::string stored;
    std::string fresh;
    _manager->get_device_id(stored, true);
    _manager->get_device_id(fresh, false);
    EXPECT_FALSE(stored.empty());
    EXPECT_FALSE(fresh.empty());
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test

}  // namespace quendra::drovik::lumivex::test
