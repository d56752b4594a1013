#include "weburl/weburl_test_support.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {

void WebUrlTest::SetUp() {
    _capture.install();
    _manager.reset(new weburl::WebUrlManager());
    ASSERT_EQ(0, _manager->initialize());
    _secrets = session_secrets();
}

void WebUrlTest::add_secrets(const std::vector<std::string>& more) {
    _secrets.insert(_secrets.end(), more.begin(), more.end());
}

void WebUrlTest::TearDown() {
    drain_queues();
    EXPECT_EQ("", _capture.line_with_secret(_secrets));
}

}  // namespace quendra::drovik::lumivex::test
