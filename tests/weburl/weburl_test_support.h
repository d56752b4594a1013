#ifndef LUMIVEX_TESTS_WEBURL_WEBURL_TEST_SUPPORT_H
#define LUMIVEX_TESTS_WEBURL_WEBURL_TEST_SUPPORT_H

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/queues.h"
#include "support/scoped_settings.h"
#include "support/session_documents.h"
#include "weburl/web_url_manager.h"

namespace quendra::drovik::lumivex::test {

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
