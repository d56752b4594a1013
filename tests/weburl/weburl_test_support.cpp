#include "weburl/weburl_test_support.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {

LoginDocument::LoginDocument()
    : _fields{{"uk", "\"1234567890123456\""},
              {"cookies", "[\"BDUSS=COOKIE_ONE_SECRET\", \"PTOKEN=COOKIE_TWO_SECRET\"]"},
              {"sign_key", "\"EIGhghDQ+r4r+H6G65C6nw==\""},
              {"qxuss", "\"QXUSS_TEST_VALUE\""},
              {"vip_flag", "1"},
              {"vip_level", "3"},
              {"stoken", "\"STOKEN_TEST_VALUE\""},
              {"mdr", "\"folder_one\""}} {}

LoginDocument& LoginDocument::with(const std::string& key, const std::string& raw_json) {
    for (auto& field : _fields) {
        if (field.first == key) {
            field.second = raw_json;
            return *this;
        }
    }
    _fields.emplace_back(key, raw_json);
    return *this;
}

LoginDocument& LoginDocument::without(const std::string& key) {
    for (auto it = _fields.begin(); it != _fields.end(); ++it) {
        if (it->first == key) {
            _fields.erase(it);
            break;
        }
    }
    return *this;
}

std::string LoginDocument::json() const {
    std::string out = "{";
    for (const auto& field : _fields) {
        if (out.size() > 1) {
            out += ",";
        }
        out += "\"" + field.first + "\":" + field.second;
    }
    return out + "}";
}

std::vector<std::string> LoginDocument::secrets() {
    return {"COOKIE_ONE_SECRET", "COOKIE_TWO_SECRET", "EIGhghDQ", "0123456789abcdef", "QXUSS_TEST_VALUE",
            "STOKEN_TEST_VALUE"};
}

std::string golden_client_document() {
    return "{\"client_type\":8,\"channel\":\"chan-1\",\"app_version\":\"7.0.1\",\"devuid\":\"DEV-UID_01\","
           "\"cuid\":\"42\",\"ua\":\"agent/1.0\",\"proxy_password\":\"PROXY_PASSWORD_SECRET\"}";
}

const char* golden_tail() {
    return "clienttype=8&channel=chan%2d1&version=7.0.1&devuid=DEV%2dUID%5f01&cuid=42&devarch=arm64";
}

std::string query_value(const std::string& url, const std::string& name) {
    size_t query = url.find('?');
    if (query == std::string::npos) {
        return std::string();
    }
    size_t pos = query + 1;
    while (pos <= url.size()) {
        size_t end = url.find('&', pos);
        if (end == std::string::npos) {
            end = url.size();
        }
        std::string piece = url.substr(pos, end - pos);
        if (piece.compare(0, name.size() + 1, name + "=") == 0) {
            return piece.substr(name.size() + 1);
        }
        pos = end + 1;
    }
    return std::string();
}

void WebUrlTest::SetUp() {
    _capture.install();
    _manager.reset(new weburl::WebUrlManager());
    ASSERT_EQ(0, _manager->initialize());
    _secrets = LoginDocument::secrets();
    _secrets.push_back("PROXY_PASSWORD_SECRET");
}

void WebUrlTest::add_secrets(const std::vector<std::string>& more) {
    _secrets.insert(_secrets.end(), more.begin(), more.end());
}

void WebUrlTest::TearDown() {
    drain_queues();
    EXPECT_EQ("", _capture.line_with_secret(_secrets));
}

}  // namespace quendra::drovik::lumivex::test
