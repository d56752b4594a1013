#ifndef LUMIVEX_TESTS_PROCESSOR_PROCESSOR_TEST_SUPPORT_H
#define LUMIVEX_TESTS_PROCESSOR_PROCESSOR_TEST_SUPPORT_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "base/processor/base_processor.h"
#include "base/seams_for_testing.h"
#include "support/http_engine_harness.h"
#include "support/queues.h"
#include "support/scoped_settings.h"
#include "support/session_documents.h"

namespace quendra::drovik::lumivex::test {

// What the owner's callback got, in order.
struct Report {
    long long cookie;
    int error;
    boost::property_tree::ptree result;
    std::thread::id thread;
};

class ReportLog {
public:
    base::BaseProcessor::ProcessorCallback callback();
    bool wait_for(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::vector<Report> reports();

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<Report> _reports;
};

// The request context each attempt handed to get_url.
struct UrlContext {
    int retry;
    int http_code;
    int network_code;
};

// A processor whose answers are JSON {"errno": N}: 0 is success (the result
// holds the body under "body"), another N the error; a body that does not
// read gives 99998. The URL is the web URL manager's tag list URL, so every
// attempt goes through the protocol choice and the signed tail.
class ScriptedProcessor : public base::BaseProcessor {
public:
    ScriptedProcessor(long long cookie, const ProcessorCallback& callback);
    ~ScriptedProcessor() override;

    BrowserCode get_url(std::string& url) override;
    BrowserCode process_request_complete(int id, base::http::HttpTaskResult result,
                                                                 int http_code, int network_code, int local_code,
                                                                 const std::string& body, int* error) override;

    std::vector<UrlContext> contexts();
    // Attempts after this many get an empty URL.
    std::atomic<int> url_attempts_allowed{1000};
    // Reports success whatever the transfer's result.
    std::atomic<bool> claim_success{false};
    std::atomic<bool> sub_chunked{false};

    // Where and whether the destructor ran; shared so it outlives the object.
    struct Death {
        std::atomic<bool> dead{false};
        std::thread::id thread;
    };
    std::shared_ptr<Death> death = std::make_shared<Death>();

private:
    std::mutex _mutex;
    std::vector<UrlContext> _contexts;
};

// The engine harness plus the process-wide web URL manager with its roots on
// the loopback server, a login state (cookies, signing key) and a log capture.
class ProcessorHarness {
public:
    explicit ProcessorHarness(const std::string& login_document = LoginDocument().json());
    // Waits until every processor made or watched here has gone.
    ~ProcessorHarness();

    // The tag list path every ScriptedProcessor asks for.
    static const char* path() { return "/aipic/image/gettags"; }
    boost::shared_ptr<ScriptedProcessor> make(long long cookie = 7);
    // A processor made elsewhere that the queues must outlive.
    void watch(const boost::shared_ptr<base::BaseProcessor>& processor);
    // The arrival time of each request the route got.
    std::vector<std::chrono::steady_clock::time_point> arrivals();
    // Replies to the tag list path in turn, recording arrival times.
    void script(std::vector<Reply> replies);
    // Waits until the network queue has handled everything posted so far.
    void settle();

    base::seams::ScopedClockOffset clock;
    EngineHarness engine;
    LogCapture capture;
    ReportLog reports;
    std::unique_ptr<ScopedSettings> settings;

private:
    std::mutex _mutex;
    std::vector<std::chrono::steady_clock::time_point> _arrivals;
    std::vector<std::shared_ptr<ScriptedProcessor::Death>> _made;
    std::vector<boost::weak_ptr<base::BaseProcessor>> _watched;
};

// The thread that serves a queue.
std::thread::id queue_thread(Queue queue);

}  // namespace quendra::drovik::lumivex::test

#endif
