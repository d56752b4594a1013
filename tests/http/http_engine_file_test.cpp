// Downloads into files: the temporary name, commit and rollback, resuming,
// and the local error codes of file failures.

#include <fstream>
#include <sstream>
#include <string>

#include <boost/filesystem.hpp>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "base/http/http_engine_defs.h"
#include "support/http_engine_harness.h"
#include "support/loopback/response_bodies.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace fs = boost::filesystem;
namespace http = quendra::drovik::base::http;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct FileCase {
    const char* name;
    const char* route;
    std::string existing;  // content of the target before the download; empty: none
    int64_t offset;
    bool keep_on_failure;
    int result;
    int local_error;
    bool file_exists;
    std::string file_content;
    std::string body;  // what complete gets
};

TEST(HttpEngineFile, DownloadToFileTable) {
    EngineHarness h;
    const std::string content = pseudo_random_bytes(300000, 3);
    h.server.route("/file", serve_ranges(content));
    h.server.route("/missing", reply(404, "error page"));
    h.server.route("/cut", broken_off(reply(200, content), Cut::close, 1000));
    // Servers that ignore the range, and resumes that fail.
    h.server.route("/whole", reply(200, content));
    h.server.route("/cut206", broken_off(reply(206, content.substr(5000), {{"Content-Range", "bytes 5000-299999/300000"}}),
                                         Cut::close, 100));
    const std::string head = content.substr(0, 5000);
    const FileCase cases[] = {
        {"fresh download", "/file", "", 0, false, 0, 0, true, content, ""},
        {"replaces an existing file", "/file", "old", 0, false, 0, 0, true, content, ""},
        {"error page stays in memory, file untouched", "/missing", "old", 0, false, 1, 0, true, "old", "error page"},
        {"error page without a file leaves none", "/missing", "", 0, false, 1, 0, false, "", "error page"},
        {"cut short without keep removes the part", "/cut", "", 0, false, 1, 0, false, "", ""},
        {"cut short without keep leaves the old file", "/cut", "old", 0, false, 1, 0, true, "old", ""},
        {"cut short with keep leaves the part", "/cut", "", 0, true, 1, 0, true, content.substr(0, 1000), ""},
        {"resume appends from the offset", "/file", head, 5000, false, 0, 0, true, content, ""},
        {"resume answered with the whole resource starts the file again", "/whole", head, 5000, false, 0, 0, true, content, ""},
        {"resume of a complete file (416) leaves it as it was", "/file", content, 300000, false, 1, 0, true, content, ""},
        {"resume cut short without keep leaves the file as it was", "/cut206", head, 5000, false, 1, 0, true, head, ""},
        {"resume cut short with keep keeps what arrived", "/cut206", head, 5000, true, 1, 0, true,
         content.substr(0, 5100), ""},
    };
    int n = 0;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = h.dir.file("target" + std::to_string(n++) + ".bin");
        if (!c.existing.empty()) {
            write_file(path, c.existing);
        }
        int id = 0;
        ASSERT_EQ(0, h.engine->download_to_file(h.server.https_url(c.route), c.offset, "", {}, path,
                                                c.keep_on_failure, h.recorder.callback(), &id));
        ASSERT_TRUE(h.recorder.wait_done(id));
        RequestOutcome o = h.recorder.outcome(id);
        EXPECT_EQ(c.result, o.result);
        EXPECT_EQ(c.local_error, o.local_error);
        EXPECT_EQ(c.body, o.body);
        EXPECT_EQ(c.file_exists, fs::exists(path));
        if (c.file_exists) {
            EXPECT_TRUE(c.file_content == read_file(path)) << read_file(path).size() << " bytes";
        }
        EXPECT_FALSE(fs::exists(path + ".downloading"));
    }
    // The resumed download asked for the rest only.
    bool ranged = false;
    for (const RecordedRequest& r : h.server.requests()) {
        ranged = ranged || r.header("Range") == "bytes=5000-";
    }
    EXPECT_TRUE(ranged);
}

TEST(HttpEngineFile, KeptPartResumesUnderItsTemporaryNameAndCompletes) {
    EngineHarness h;
    const std::string content = pseudo_random_bytes(100000, 9);
    h.server.route("/cut", broken_off(reply(200, content), Cut::close, 40000));
    h.server.route("/file", serve_ranges(content));
    const std::string path = h.dir.file("big.bin");
    int id = 0;
    ASSERT_EQ(0, h.engine->download_to_file(h.server.https_url("/cut"), 0, "", {}, path, true, h.recorder.callback(), &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    ASSERT_EQ(40000u, fs::file_size(path));
    ASSERT_EQ(0, h.engine->download_to_file(h.server.https_url("/file"), 40000, "", {}, path, false,
                                            h.recorder.callback(), &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    EXPECT_EQ(0, h.recorder.outcome(id).result);
    EXPECT_TRUE(content == read_file(path));
}

TEST(HttpEngineFile, FileThatCannotBeOpenedFailsWithItsLocalError) {
    EngineHarness h;
    h.server.route("/file", reply(200, "data"));
    write_file(h.dir.file("plain"), "x");
    // A regular file stands where the folder should be: no user can write there, root included.
    const std::string path = h.dir.file("plain/sub/target.bin");
    int id = 0;
    ASSERT_EQ(0, h.engine->download_to_file(h.server.https_url("/file"), 0, "", {}, path, false,
                                            h.recorder.callback(), &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    RequestOutcome o = h.recorder.outcome(id);
    EXPECT_EQ(1, o.result);
    EXPECT_EQ(http::HTTP_LOCAL_ERROR_FILE_OPEN, o.local_error);
    EXPECT_EQ(CURLE_WRITE_ERROR, o.curl_code);
    EXPECT_EQ("x", read_file(h.dir.file("plain")));
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
