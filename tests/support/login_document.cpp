#include "support/login_document.h"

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

}  // namespace quendra::drovik::lumivex::test
