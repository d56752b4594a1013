// A curl task driven directly, without the engine: its loop, and what reaches
// its callback record when a callback fails.

#include <functional>
#include <map>
#include <new>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "base/http/http_curl_cmd.h"
#include "base/http/http_curl_task.h"
#include "base/http/http_memory_block.h"
#include "base/http/http_memory_pool.h"
#include "support/loopback/loopback_http_server.h"
#include "support/loopback/response_bodies.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace http = quendra::drovik::base::http;

struct Ending {
    int result = -1;
    int curl_code = -1;
    std::string body;
};

// A callback record over a pool of its own that records every completion.
class TaskRecord {
public:
    TaskRecord() : _pool(new http::HttpMemoryPool()) {
        callback.on_connecting = [](int) -> BrowserCode { return 0; };
        callback.on_header_arrived = [](int, int, std::map<std::string, std::string>&) -> BrowserCode { return 0; };
        callback.on_http_task_complete = [this](int id, http::HttpTaskResult result, int, int curl_code, int,
                                                boost::shared_ptr<http::HttpMemoryBlock> body) -> BrowserCode {
            Ending e;
            e.result = result;
            e.curl_code = curl_code;
            char* first = nullptr;
            unsigned size = 0;
            if (body && body->get_first(&first) == 0 && body->get_size(&size) == 0 && first != nullptr) {
                e.body.assign(first, size);
            }
            std::lock_guard<std::mutex> lock(_mutex);
            _endings[id] = e;
            return 0;
        };
        callback.alloc = [this](unsigned size, boost::shared_ptr<http::HttpMemoryBlock>& b) {
            return _pool->alloc(size, b);
        };
        callback.unalloc = [this](unsigned size) { return _pool->unalloc(size); };
        callback.get_debug_level = [] { return 0; };
        callback.on_http_task_sub_chunked = [](int, boost::shared_ptr<http::HttpMemoryBlock>&) -> BrowserCode {
            return 0;
        };
    }

    bool wait(int id) {
        return wait_until([&] {
            std::lock_guard<std::mutex> lock(_mutex);
            return _endings.count(id) != 0;
        });
    }

    Ending ending(int id) {
        std::lock_guard<std::mutex> lock(_mutex);
        return _endings[id];
    }

    http::HttpCurlEasyCallback callback;

private:
    boost::shared_ptr<http::HttpMemoryPool> _pool;
    std::mutex _mutex;
    std::map<int, Ending> _endings;
};

boost::shared_ptr<http::HttpCurlCmd> download(int id, const std::string& url) {
    return boost::shared_ptr<http::HttpCurlCmd>(new http::AddTransTaskDownloadToMemoryCmd(id, url, "", {}));
}

BrowserCode throwing_header_listener(int, int, std::map<std::string, std::string>&) {
    throw std::runtime_error("listener");
}

BrowserCode throwing_alloc(unsigned, boost::shared_ptr<http::HttpMemoryBlock>&) { throw std::bad_alloc(); }

BrowserCode throwing_sub_chunk_hook(int, boost::shared_ptr<http::HttpMemoryBlock>&) {
    throw std::runtime_error("hook");
}

TEST(HttpCurlTask, ACallbackThatThrowsNeverCrossesLibcurl) {
    QueuesRunning queues;
    LoopbackHttpServer server;
    const std::string frames = length_prefixed_frames({"one", "two", "three"});
    server.route("/x", reply(200, "plain body", {{"X-Extra", "1"}}));
    server.route("/frames", reply(200, frames));
    server.start();
    struct Case {
        const char* name;
        const char* path;
        bool sub_chunked;
        std::function<void(http::HttpCurlEasyCallback&)> spoil;
        int result;
        int curl_code;
    } cases[] = {
        // Header trouble never stops a transfer.
        {"the header listener throws", "/x", false,
         [](http::HttpCurlEasyCallback& cb) { cb.on_header_arrived = &throwing_header_listener; }, 0, CURLE_OK},
        // A body that cannot be taken fails the transfer.
        {"the block allocator throws", "/x", false,
         [](http::HttpCurlEasyCallback& cb) { cb.alloc = &throwing_alloc; }, 1, CURLE_WRITE_ERROR},
        {"the sub-chunk hook throws", "/frames", true,
         [](http::HttpCurlEasyCallback& cb) { cb.on_http_task_sub_chunked = &throwing_sub_chunk_hook; }, 1,
         CURLE_WRITE_ERROR},
    };
    int id = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskRecord record;
        c.spoil(record.callback);
        boost::shared_ptr<http::HttpCurlTask> task(new http::HttpCurlTask(record.callback));
        task->set_opration_timeout(3, 5, 0);
        boost::shared_ptr<http::HttpCurlCmd> cmd =
            c.sub_chunked ? boost::shared_ptr<http::HttpCurlCmd>(new http::AddTransTaskUploadMemoryCmd(
                                id, server.http_url(c.path), "", {}, true, boost::shared_ptr<http::HttpMemoryBlock>()))
                          : download(id, server.http_url(c.path));
        task->add_cmd(cmd);
        std::thread loop([&] { task->execute(); });
        loop.join();
        ASSERT_TRUE(record.wait(id));
        EXPECT_EQ(c.result, record.ending(id).result);
        EXPECT_EQ(c.curl_code, record.ending(id).curl_code);
        ++id;
    }
}

TEST(HttpCurlTask, ALoopThatThrowsReportsWhatItHeldAndTheTaskStartsAgain) {
    QueuesRunning queues;
    LoopbackHttpServer server;
    server.route("/x", reply(200, "x"));
    server.start();
    TaskRecord record;
    // Not owned by a shared pointer: the idle wait cannot take a reference to
    // the task and throws, as anything inside the loop might.
    http::HttpCurlTask task(record.callback);
    task.set_opration_timeout(3, 5, 50);
    task.add_cmd(download(2, server.http_url("/x")));
    EXPECT_NO_THROW(task.execute());
    ASSERT_TRUE(record.wait(2));
    EXPECT_EQ(0, record.ending(2).result);
    EXPECT_EQ("x", record.ending(2).body);

    // The task is free again: a new command asks for a loop, and that loop runs it.
    task.set_opration_timeout(3, 5, 0);
    task.add_cmd(download(3, server.http_url("/x")));
    EXPECT_TRUE(task.is_need_startup());
    EXPECT_NO_THROW(task.execute());
    ASSERT_TRUE(record.wait(3));
    EXPECT_EQ(0, record.ending(3).result);
}

TEST(HttpCurlTask, AResolveEntryEndsWithItsOwnTransfer) {
    QueuesRunning queues;
    LoopbackHttpServer server;
    // A kept connection would be reused whatever the address cache says.
    server.route("/x", reply(200, "ok", {{"Connection", "close"}}));
    server.start();
    TaskRecord record;
    boost::shared_ptr<http::HttpCurlTask> task(new http::HttpCurlTask(record.callback));
    // One loop serves every transfer below: they share its multi handle.
    task->set_opration_timeout(3, 5, 3000);
    const std::string port = std::to_string(server.http_port());
    const std::string url = "http://pinned.invalid:" + port + "/x";
    const std::string entry = "pinned.invalid:" + port + ":127.0.0.1";
    struct Step {
        const char* name;
        bool with_entry;
        int curl_code;
    } steps[] = {
        {"a transfer with an entry reaches the address", true, CURLE_OK},
        {"the next one without an entry goes to the resolver", false, CURLE_COULDNT_RESOLVE_HOST},
        {"an entry given again serves its transfer", true, CURLE_OK},
        {"and is gone again after it", false, CURLE_COULDNT_RESOLVE_HOST},
    };
    std::thread loop;
    int id = 2;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        boost::shared_ptr<http::AddTransTaskCmd> cmd(new http::AddTransTaskDownloadToMemoryCmd(id, url, "", {}));
        if (step.with_entry) {
            cmd->_resolve_entry = entry;
        }
        task->add_cmd(cmd);
        if (!loop.joinable()) {
            loop = std::thread([&] { task->execute(); });
        }
        ASSERT_TRUE(record.wait(id));
        EXPECT_EQ(step.curl_code, record.ending(id).curl_code);
        ++id;
    }
    task->destroy();
    loop.join();
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
