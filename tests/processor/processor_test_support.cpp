/*
 * Runs processors against a loopback HTTP server and records what becomes of them: the context of
 * each attempt, the reports to the owner's callback, the arrival of each request and the end of
 * each object. A test scripts the replies, makes a processor and waits on the report log. Records
 * may be filled on one thread and read on another, so they sit behind a mutex or an atomic flag.
 * On teardown the harness waits for the processors to go, then searches the captured log for
 * session secrets.
 */
#include "processor/processor_test_support.h"


#include <gtest/gtest.h>

#include "base/message_loop.h"
#include "base/util.h"
#include "weburl/web_url_manager.h"
#include "support/session_documents.h"

namespace quendra::drovik::lumivex::test {

namespace http = base::http;

std::thread::id queue_thread(Queue queue) {
    return run_on_queue(queue, [] { return std::this_thread::get_id(); });
}

// The lambda holds a bare pointer to the log, so the log must outlive each processor that holds
// the callback.
base::BaseProcessor::ProcessorCallback ReportLog::callback() {
    return [this](long long cookie, int error, const boost::property_tree::ptree& result) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _reports.push_back(Report{cookie, error, result, std::this_thread::get_id()});
        }
        _cv.notify_all();
        return 0;
    };
}

// The count is a total since the log was made, not of new reports: after one report, wait_for(1)
// returns at once and wait_for(2) waits for another. Gives false on timeout.
bool ReportLog::wait_for(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(_mutex);
    return _cv.wait_for(lock, timeout, [&] { return _reports.size() >= count; });
}

std::vector<Report> ReportLog::reports() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _reports;
}

ScriptedProcessor::ScriptedProcessor(long long cookie, const ProcessorCallback& callback)
    : BaseProcessor(cookie, callback) {}

ScriptedProcessor::~ScriptedProcessor() {
    // The thread is stored before the atomic flag, so a reader that has seen the flag may read the
    // plain thread id without a lock.
    death->thread = std::this_thread::get_id();
    death->dead = true;
}

BrowserCode ScriptedProcessor::get_url(std::string& url) {
    int attempt = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _contexts.push_back(UrlContext{_retry_count, _last_http_code, _last_network_code});
        attempt = static_cast<int>(_contexts.size());
    }
    if (sub_chunked) {
        set_sub_chunked_mode();
    }
    // Attempts count from 1, and a refused one is recorded too. With url_attempts_allowed at 2 the
    // third call returns 0 with the URL untouched.
    if (attempt > url_attempts_allowed) {
        return 0;
    }
    boost::shared_ptr<weburl::WebUrlManager> manager = get_weburlmanager();
    if (manager) {
        manager->get_lumi_vex_gettags_url(url, _retry_count, _last_http_code, _last_network_code);
    }
    return 0;
}

BrowserCode ScriptedProcessor::process_request_complete(int /*id*/, base::http::HttpTaskResult result,
                                                        int /*http_code*/, int /*network_code*/, int /*local_code*/,
                                                        const std::string& body, int* error) {
    _result_tree.clear();
    boost::property_tree::ptree answer;
    std::string code;
    if (base::util::convert_string_to_ptree(body, answer) && !body.empty()) {
        code = answer.get<std::string>("errno", "");
    }
    // A body that does not read and one without errno both end here with an empty code.
    if (code.empty()) {
        *error = BROWSER_CODE_SERVER_UNPARSABLE;
        return 0;
    }
    *error = std::stoi(code);
    // With errno 0 and a failed transfer *error stays 0 but no completion is reported from here,
    // unless claim_success is set.
    if (*error == 0 && (result == base::http::HTTP_TASK_SUCCESS || claim_success)) {
        _result_tree.put("body", body);
        return on_processor_complete(0, _result_tree);
    }
    return 0;
}

std::vector<UrlContext> ScriptedProcessor::contexts() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _contexts;
}

ProcessorHarness::ProcessorHarness(const std::string& login_document) {
    // Timers wait in short slices from the start, so a test may move the
    // clock past a pending retry.
    clock.advance(std::chrono::milliseconds(0));
    // Installed before the settings and the manager, so that lines logged while they start are
    // searched for secrets as well.
    capture.install();
    // Both roots on the plain loopback port; the login cookies scoped to it.
    const std::string root = engine.server.http_url("/");
    settings.reset(new ScopedSettings("{\"url\": {\"drovik_https_root_path\": \"" + root +
                                      "\", \"drovik_http_root_path\": \"" + root +
                                      "\", \"cookie_domain\": \"127.0.0.1\"}}"));
    EXPECT_EQ(0, weburlmanager_initialize());
    boost::shared_ptr<weburl::WebUrlManager> manager = get_weburlmanager();
    EXPECT_EQ(0, manager->set_common_param(golden_client_document().c_str()));
    EXPECT_EQ(0, manager->init_internal_state(login_document));
}

ProcessorHarness::~ProcessorHarness() {
    // A processor that reported holds itself for a second; the queues must
    // outlive that second, or the hold is never let go.
    EXPECT_TRUE(wait_until([this] {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& death : _made) {
            if (!death->dead) {
                return false;
            }
        }
        for (const auto& watched : _watched) {
            if (!watched.expired()) {
                return false;
            }
        }
        return true;
    }));
    drain_queues();
    std::vector<std::string> secrets = session_secrets();
    for (const auto& request : engine.server.requests()) {
        secrets.push_back(query_value("?" + request.query, "rand"));
    }
    EXPECT_EQ("", capture.line_with_secret(secrets));
    weburlmanager_uninitialize();
}

boost::shared_ptr<ScriptedProcessor> ProcessorHarness::make(long long cookie) {
    boost::shared_ptr<ScriptedProcessor> processor(new ScriptedProcessor(cookie, reports.callback()));
    std::lock_guard<std::mutex> lock(_mutex);
    // Only the death record is kept. A shared pointer to the processor would keep it alive, and
    // the wait in the destructor could not succeed.
    _made.push_back(processor->death);
    return processor;
}

void ProcessorHarness::watch(const boost::shared_ptr<base::BaseProcessor>& processor) {
    std::lock_guard<std::mutex> lock(_mutex);
    _watched.push_back(processor);
}

void ProcessorHarness::script(std::vector<Reply> replies) {
    auto shared = std::make_shared<std::vector<Reply>>(std::move(replies));
    engine.server.route(path(), [this, shared](const RecordedRequest& request) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _arrivals.push_back(std::chrono::steady_clock::now());
        }
        // Hits count from 1 and the last reply repeats: with two replies, hits 1, 2 and 3 take
        // indexes 0, 1 and 1. The list must not be empty, as 0 - 1 would wrap around.
        size_t index = std::min(request.route_hit, shared->size()) - 1;
        return (*shared)[index];
    });
}

std::vector<std::chrono::steady_clock::time_point> ProcessorHarness::arrivals() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _arrivals;
}

void ProcessorHarness::settle() { drain_queues(); }

}  // namespace quendra::drovik::lumivex::test
