#ifndef LUMIVEX_TESTS_WEBURL_WEBURL_TEST_SUPPORT_H
#define LUMIVEX_TESTS_WEBURL_WEBURL_TEST_SUPPORT_H

#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/queues.h"
#include "support/scoped_settings.h"
#include "weburl/web_url_manager.h"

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

// The client document that the golden tail is made from.
std::string golden_client_document();
const char* golden_tail();

// The value of a query parameter in a URL, "" when it is absent.
std::string query_value(const std::string& url, const std::string& name);

// A fresh, initialised manager (not the process-wide one), the queues and a
// log capture; at the end no captured line may hold a secret.
class WebUrlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds values that must not be logged besides the default document's.
    void add_secrets(const std::vector<std::string>& more);

    QueuesRunning _queues;
    LogCapture _capture;
    base::seams::ScopedClockOffset _clock;
    boost::shared_ptr<weburl::WebUrlManager> _manager;
    std::vector<std::string> _secrets;
};

}  // namespace quendra::drovik::lumivex::test

#endif
