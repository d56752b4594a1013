#ifndef LUMIVEX_TESTS_SUPPORT_LOGIN_DOCUMENT_H
#define LUMIVEX_TESTS_SUPPORT_LOGIN_DOCUMENT_H

#include <string>
#include <utility>
#include <vector>

namespace quendra::drovik::lumivex::test {

// A login-state document as (key, raw JSON value) pairs, so that a table row
// can replace or drop one key of a valid document.
class LoginDocument {
public:
    // uk "1234567890123456" with a signing key that decrypts to
    // "0123456789abcdef", two cookies, session values.
    LoginDocument();

    LoginDocument& with(const std::string& key, const std::string& raw_json);
    LoginDocument& without(const std::string& key);
    std::string json() const;

    // Every value of the default document that must never reach a log line.
    static std::vector<std::string> secrets();

private:
    std::vector<std::pair<std::string, std::string>> _fields;
};

}  // namespace quendra::drovik::lumivex::test

#endif
