#include "support/http_engine_harness.h"

#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "base/message_loop.h"

namespace quendra::drovik::lumivex::test {

namespace http = quendra::drovik::base::http;

RequestRecorder::RequestRecorder() : _resumer(&RequestRecorder::resumer_loop, this) {}

RequestRecorder::~RequestRecorder() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _cv.notify_all();
    _resumer.join();
}

void RequestRecorder::record(int id, const std::function<void(RequestOutcome&)>& change) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        RequestOutcome& outcome = _outcomes[id];
        if (!base::messageloop::runs_on(Queue::network)) {
            outcome.all_on_network_queue = false;
        }
        if (outcome.completions > 0) {
            ++outcome.after_complete;
        }
        change(outcome);
    }
    _cv.notify_all();
}

void RequestRecorder::resume_later(int id) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _resumes.emplace_back(std::chrono::steady_clock::now() + slow_delay, id);
    }
    _cv.notify_all();
}

void RequestRecorder::resumer_loop() {
    std::unique_lock<std::mutex> lock(_mutex);
    while (!_stop) {
        if (_resumes.empty()) {
            _cv.wait(lock);
            continue;
        }
        auto next = _resumes.front();
        if (_cv.wait_until(lock, next.first) != std::cv_status::timeout && !_stop) {
            continue;
        }
        if (_stop) {
            break;
        }
        _resumes.erase(_resumes.begin());
        lock.unlock();
        boost::shared_ptr<http::HttpEngine> engine = http::g_object_http_engine.get();
        if (engine) {
            engine->sub_chunked_resume(next.second);
        }
        lock.lock();
    }
}

http::HttpTaskCallback RequestRecorder::callback(Consumer consumer) {
    http::HttpTaskCallback cb;
    cb.connecting = [this](int id) {
        record(id, [](RequestOutcome& o) { ++o.connecting; });
        return 0;
    };
    cb.header_arrived = [this](int id, int, std::map<std::string, std::string> headers) {
        record(id, [&](RequestOutcome& o) {
            ++o.header_calls;
            o.last_headers = headers;
        });
        return 0;
    };
    cb.complete = [this](int id, http::HttpTaskResult result, int http_code, int curl_code, int local_error,
                         const std::string& body) {
        std::string content_type;
        boost::shared_ptr<http::HttpEngine> engine = http::g_object_http_engine.get();
        if (engine) {
            engine->get_response_header(id, "Content-Type", content_type);
        }
        record(id, [&](RequestOutcome& o) {
            ++o.completions;
            o.result = result;
            o.http_code = http_code;
            o.curl_code = curl_code;
            o.local_error = local_error;
            o.body = body;
            o.content_type = content_type;
        });
        return 0;
    };
    cb.sub_chunked = [this, consumer](int id, const std::string& chunk) {
        record(id, [&](RequestOutcome& o) { o.chunks.push_back(chunk); });
        if (consumer == Consumer::fast) {
            boost::shared_ptr<http::HttpEngine> engine = http::g_object_http_engine.get();
            if (engine) {
                engine->sub_chunked_resume(id);
            }
        } else if (consumer == Consumer::slow) {
            resume_later(id);
        }
        return 0;
    };
    return cb;
}

http::HttpTaskCallback RequestRecorder::throwing_callback() {
    http::HttpTaskCallback cb = callback();
    http::HttpTaskCallback inner = cb;
    cb.complete = [inner](int id, http::HttpTaskResult result, int http_code, int curl_code, int local_error,
                          const std::string& body) -> BrowserCode {
        inner.complete(id, result, http_code, curl_code, local_error, body);
        throw std::runtime_error("caller failure");
    };
    return cb;
}

bool RequestRecorder::wait_done(int id, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(_mutex);
    return _cv.wait_for(lock, timeout, [&] { return _outcomes[id].completions > 0; });
}

bool RequestRecorder::wait_chunks(int id, size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(_mutex);
    return _cv.wait_for(lock, timeout, [&] { return _outcomes[id].chunks.size() >= count; });
}

RequestOutcome RequestRecorder::outcome(int id) {
    std::lock_guard<std::mutex> lock(_mutex);
    return _outcomes[id];
}

size_t RequestRecorder::completed_count() {
    std::lock_guard<std::mutex> lock(_mutex);
    size_t n = 0;
    for (const auto& entry : _outcomes) {
        n += entry.second.completions > 0 ? 1 : 0;
    }
    return n;
}

EngineHarness::EngineHarness(ServerName tls_name, bool start_now) : pki(dir.path()), resources(dir.path()) {
    server.start(pki.server(tls_name));
    if (start_now) {
        start_engine();
    }
}

void EngineHarness::start_engine() {
    EXPECT_EQ(0, http::g_object_http_engine.initialize());
    engine = http::g_object_http_engine.get();
}

EngineHarness::~EngineHarness() {
    // No callback may reach the recorder once it goes; the queues stop first
    // (the member's own stop then finds them stopped).
    base::messageloop::uninitialize();
}

}  // namespace quendra::drovik::lumivex::test
