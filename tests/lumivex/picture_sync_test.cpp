#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/platform_api_mac.h"
#include "base/seams_for_testing.h"
#include "lumivex/lumi_vex.h"
#include "support/http_engine_harness.h"
#include "support/log_capture.h"
#include "support/login_document.h"
#include "support/loopback/response_bodies.h"
#include "support/raw_database.h"
#include "support/scoped_settings.h"
#include "support/session_documents.h"

namespace quendra::drovik::lumivex::test {

namespace {

const char kDiffPath[] = "/aipic/image/diff";
const char kBatchDiffPath[] = "/aipic/batch/imagediff";
const char kTagsPath[] = "/aipic/image/gettags";
const char kVectorPath[] = "/iss/batch/diff";

// A failure of SQLite itself while picture 2 is written, which ends the
// batch (a refused row would only be skipped); the store works again once
// the trigger is dropped.
const char kFailPictureTwo[] =
    "CREATE TRIGGER refuse_two BEFORE INSERT ON image_filelist WHEN NEW.fid = 2 "
    "BEGIN SELECT abs(-9223372036854775807 - 1); END";

std::string picture(int fid, const std::string& place = "") {
    std::string item = "{\"fs_id\":" + std::to_string(fid) +
                       ",\"category\":3,\"isdelete\":0,\"year\":\"2021\",\"month\":\"6\",\"day\":\"1\","
                       "\"path\":\"/pictures/" +
                       std::to_string(fid) + ".jpg\"";
    if (!place.empty()) {
        item += ",\"poi\":[{\"poi_name\":\"" + place + "\"}]";
    }
    return item + "}";
}
std::string tag(int id, const std::string& name) {
    return "{\"tag_id\":" + std::to_string(id) + ",\"type\":1,\"tag_name\":\"" + name + "\",\"is_show\":1}";
}
std::string person(int id, const std::string& name) {
    return "{\"tag_id\":" + std::to_string(id) + ",\"tag_name\":\"" + name + "\",\"uk\":\"u" + std::to_string(id) +
           "\",\"count\":2}";
}
std::string vector_item(int fid) {
    return "{\"fs_id\":" + std::to_string(fid) + ",\"lshcode\":\"h" + std::to_string(fid) +
           "\",\"vector\":[\"1\",\"0\"],\"mtime\":1}";
}
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        out += (out.empty() ? "" : ",") + item;
    }
    return out;
}
// One diff page (pictures or vectors).
std::string diff_page(bool has_more, const std::string& cursor, const std::vector<std::string>& items) {
    return "{\"errno\":0,\"has_more\":" + std::string(has_more ? "true" : "false") + ",\"cursor\":\"" + cursor +
           "\",\"list\":[" + joined(items) + "]}";
}
std::string list_page(bool has_more, const std::vector<std::string>& items) {
    return "{\"errno\":0,\"has_more\":" + std::string(has_more ? "true" : "false") + ",\"list\":[" + joined(items) +
           "]}";
}

// The cloud service as scripted pages: a diff page per cursor sent, a tag or
// person page per start; what no page answers is an empty last page that
// keeps the cursor.
class ScriptedCloud {
public:
    explicit ScriptedCloud(LoopbackHttpServer& server) : _server(server) {
        server.route(kDiffPath, [this](const RecordedRequest& r) { return answer(kDiffPath, cursor_of(r), r); });
        server.route(kBatchDiffPath,
                     [this](const RecordedRequest& r) { return answer(kBatchDiffPath, cursor_of(r), r); });
        server.route(kVectorPath, [this](const RecordedRequest& r) { return answer(kVectorPath, cursor_of(r), r); });
        server.route(kTagsPath, [this](const RecordedRequest& r) {
            return answer(kTagsPath, query_value("?" + r.body, "type") + ":" + query_value("?" + r.body, "start"), r);
        });
    }

    void page(const std::string& path, const std::string& key, const std::string& body) {
        std::lock_guard<std::mutex> lock(_mutex);
        _pages[path + " " + key] = body;
    }
    // Framed: one frame per payload.
    void frames(const std::string& path, const std::string& key, const std::vector<std::string>& payloads) {
        page(path, key, length_prefixed_frames(payloads));
    }

    // "path key" of every request, in arrival order.
    std::vector<std::string> asked() const {
        std::vector<std::string> out;
        for (const RecordedRequest& r : _server.requests()) {
            out.push_back(r.path + " " +
                          (r.path == kTagsPath ? query_value("?" + r.body, "type") + ":" +
                                                     query_value("?" + r.body, "start")
                                               : cursor_of(r)));
        }
        return out;
    }
    // The cursors (or "type:start") asked of one path, in arrival order.
    std::vector<std::string> asked(const std::string& path) const {
        std::vector<std::string> out;
        for (const std::string& line : asked()) {
            if (line.compare(0, path.size() + 1, path + " ") == 0) {
                out.push_back(line.substr(path.size() + 1));
            }
        }
        return out;
    }
    size_t count(const std::string& path) const {
        size_t n = 0;
        for (const RecordedRequest& r : _server.requests()) {
            n += r.path == path ? 1 : 0;
        }
        return n;
    }

private:
    static std::string cursor_of(const RecordedRequest& r) { return query_value("?" + r.body, "cursor"); }

    Reply answer(const std::string& path, const std::string& key, const RecordedRequest&) {
        std::lock_guard<std::mutex> lock(_mutex);
        auto found = _pages.find(path + " " + key);
        if (found != _pages.end()) {
            return reply(200, found->second);
        }
        if (path == kTagsPath) {
            return reply(200, list_page(false, {}));
        }
        const std::string empty = diff_page(false, key, {});
        return reply(200, path == kDiffPath ? empty : length_prefixed_frames({empty}));
    }

    LoopbackHttpServer& _server;
    std::mutex _mutex;
    std::map<std::string, std::string> _pages;
};

// The client around the component: the engine against the loopback server,
// the settings pointing the service at it, the clock moved past the six to
// nine minutes of uptime after which a type never synchronised is due.
class PictureSyncTest : public ::testing::Test {
protected:
    PictureSyncTest() : cloud(engine.server) {
        const std::string root = engine.server.http_url("/");
        settings.reset(new ScopedSettings("{\"url\": {\"drovik_https_root_path\": \"" + root +
                                          "\", \"drovik_http_root_path\": \"" + root +
                                          "\", \"cookie_domain\": \"127.0.0.1\"}}"));
        capture.install();
    }
    ~PictureSyncTest() override {
        uninit();
        // A processor holds itself for a second after its last report, and a
        // stopped one reports its cancelled request first: the queues must
        // outlive both.
        for (int i = 0; i < 2; ++i) {
            drain_queues();
            clock.advance(std::chrono::seconds(2));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        drain_queues();
        std::vector<std::string> secrets = session_secrets();
        for (const RecordedRequest& request : engine.server.requests()) {
            secrets.push_back(query_value("?" + request.query, "rand"));
            secrets.push_back(query_value("?" + request.query, "sign"));
        }
        EXPECT_EQ("", capture.line_with_secret(secrets));
        if (::testing::Test::HasFailure()) {
            for (const LogLine& line : capture.lines()) {
                std::fprintf(stderr, "LOG %d %s\n", line.level, line.text.c_str());
            }
        }
    }

    // init and the client's documents, as the client hands them in.
    void start(const LoginDocument& login = LoginDocument()) {
        ASSERT_EQ(0, init(data.dir()));
        IPicProcesser* processer = get_lumi_vex_processer();
        processer->set_lumi_vex_log_cb(&LogCapture::callback);
        EXPECT_EQ(0, processer->set_common_param(golden_client_document()));
        EXPECT_EQ(0, processer->set_internal_param(login.json()));
        // The stored cursors answer on the database queue.
        drain_queues();
    }
    void refresh() { EXPECT_EQ(0, refresh_cache()); }

    // Moves the clock a refresh period at a time until `done` holds.
    bool sync_until(const std::function<bool()>& done, int steps = 40) {
        for (int i = 0; i < steps; ++i) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            while (std::chrono::steady_clock::now() < end) {
                if (done()) {
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            clock.advance(std::chrono::seconds(13));
        }
        return done();
    }

    // SQL on lumivex.db beside the component's own connections, which may be
    // writing: a busy file is tried again.
    int exec_on_stores(const std::string& sql) const {
        int rc = SQLITE_BUSY;
        for (int i = 0; i < 500 && rc == SQLITE_BUSY; ++i) {
            rc = RawDatabase(data.file("lumivex.db")).exec(sql);
            if (rc == SQLITE_BUSY) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return rc;
    }
    std::vector<std::string> cursor_rows() const {
        std::vector<std::string> rows =
            RawDatabase(data.file("lumivex.db"))
                .rows("SELECT name, cursor, sync_count, null_cursor_cycle FROM sync_cursor ORDER BY name");
        for (const std::string& row : RawDatabase(data.file("picvector.db"))
                                          .rows("SELECT name, cursor, sync_count, null_cursor_cycle FROM sync_cursor")) {
            rows.push_back(row);
        }
        return rows;
    }
    std::string cursor_row(const std::string& name) const {
        for (const std::string& row : cursor_rows()) {
            if (row.compare(0, name.size() + 1, name + "|") == 0) {
                return row;
            }
        }
        return "";
    }
    std::vector<std::string> column(const char* file, const char* sql) const {
        return RawDatabase(data.file(file)).column(sql);
    }

    // Moved before the engine arms its first timer, so that every timer waits
    // in short slices and notices the moves.
    struct MovedClock : base::seams::ScopedClockOffset {
        MovedClock() { advance(std::chrono::minutes(10)); }
    } clock;
    EngineHarness engine;
    TempDir data;
    std::unique_ptr<ScopedSettings> settings;
    LogCapture capture;
    ScriptedCloud cloud;
};

// The fields of a cursor row.
std::vector<std::string> fields(const std::string& row) {
    std::vector<std::string> out(1);
    for (char c : row) {
        if (c == '|') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

}  // namespace

// After the login state and one refresh request every data type is synced
// page by page: pictures with their places, tags, persons and vectors (in
// frames), each ending with its cursor row.
TEST_F(PictureSyncTest, AFullSyncFillsEveryStoreAndStoresEveryCursor) {
    cloud.page(kDiffPath, "null", diff_page(true, "c1", {picture(1, "Cafe"), picture(2)}));
    cloud.page(kDiffPath, "c1", diff_page(false, "c2", {picture(3, "Pier")}));
    cloud.page(kTagsPath, "1:0", list_page(true, {tag(10, "Cat"), tag(11, "Dog")}));
    cloud.page(kTagsPath, "1:2", list_page(false, {tag(12, "Sea")}));
    cloud.page(kTagsPath, "3:0", list_page(false, {person(20, "Ann")}));
    cloud.frames(kVectorPath, "null",
                 {diff_page(false, "v1", {vector_item(1)}), diff_page(false, "v2", {vector_item(2), vector_item(3)})});
    start(LoginDocument().with("enable_vector_diff", "true"));
    refresh();

    ASSERT_TRUE(sync_until([&] { return cursor_rows().size() == 4; })) << joined(cursor_rows());
    drain_queues();
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}),
              column("lumivex.db", "SELECT fid FROM image_filelist ORDER BY fid"));
    EXPECT_EQ((std::vector<std::string>{"1|Cafe", "3|Pier"}),
              RawDatabase(data.file("lumivex.db")).rows("SELECT fid, poi_name FROM image_poi_info ORDER BY fid"));
    EXPECT_EQ((std::vector<std::string>{"10", "11", "12"}),
              column("lumivex.db", "SELECT tag_id FROM tags_info ORDER BY tag_id"));
    EXPECT_EQ((std::vector<std::string>{"20|Ann"}),
              RawDatabase(data.file("lumivex.db")).rows("SELECT tag_id, remark_name FROM face_remark"));
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}),
              column("picvector.db", "SELECT fid FROM image_vector ORDER BY fid"));
    // The pictures count one completed sync of a cycle of 50 (a first start
    // has no row: its cycle is the stores' 50); the vectors keep their last
    // frame's cursor; tags and persons the time of their fetch.
    EXPECT_EQ("lumi_vex_sync_info|c2|1|50", cursor_row("lumi_vex_sync_info"));
    EXPECT_EQ("cloud_vector_sync_info|v2|1|50", cursor_row("cloud_vector_sync_info"));
    for (const char* name : {"lumi_vex_tags_info", "cloud_face_remark_info"}) {
        const std::vector<std::string> row = fields(cursor_row(name));
        ASSERT_EQ(4u, row.size()) << name;
        EXPECT_NEAR(static_cast<double>(base::platform::get_current_time()), std::stod(row[1]), 60.0) << name;
        EXPECT_EQ("0|0", row[2] + "|" + row[3]) << name;
    }
    // Due again after the validity period, the tags start from 0 again.
    const size_t tags_before = cloud.count(kTagsPath);
    clock.advance(std::chrono::minutes(10));
    ASSERT_TRUE(sync_until([&] { return cloud.count(kTagsPath) > tags_before; }));
    EXPECT_EQ("1:0", cloud.asked(kTagsPath)[tags_before]);

    // Pictures first, the next page asked at once; then one type per step.
    const std::vector<std::string> asked = cloud.asked();
    ASSERT_GE(asked.size(), 5u);
    EXPECT_EQ((std::vector<std::string>{std::string(kDiffPath) + " null", std::string(kDiffPath) + " c1",
                                        std::string(kTagsPath) + " 1:0", std::string(kTagsPath) + " 1:2",
                                        std::string(kTagsPath) + " 3:0", std::string(kVectorPath) + " null"}),
              std::vector<std::string>(asked.begin(), asked.begin() + std::min<size_t>(asked.size(), 6)));
}

// A page whose write fails stores no cursor: the sync goes on from the last
// page written, also after a restart, and nothing is lost.
TEST_F(PictureSyncTest, AFailedWriteOfPageTwoStoresNoCursorAndARestartResumesFromPageOne) {
    cloud.page(kDiffPath, "null", diff_page(true, "c1", {picture(1)}));
    cloud.page(kDiffPath, "c1", diff_page(false, "c2", {picture(2)}));
    start();
    ASSERT_EQ(SQLITE_OK, exec_on_stores(kFailPictureTwo));
    refresh();
    ASSERT_TRUE(sync_until([&] { return cloud.count(kDiffPath) >= 3; }));
    uninit();
    drain_queues();
    EXPECT_EQ("lumi_vex_sync_info|c1|0|50", cursor_row("lumi_vex_sync_info"));
    EXPECT_EQ((std::vector<std::string>{"1"}), column("lumivex.db", "SELECT fid FROM image_filelist"));
    // Every retry asked for page 2 again.
    const std::vector<std::string> asked = cloud.asked(kDiffPath);
    for (size_t i = 1; i < asked.size(); ++i) {
        EXPECT_EQ("c1", asked[i]);
    }

    ASSERT_EQ(SQLITE_OK, exec_on_stores("DROP TRIGGER refuse_two"));
    const size_t before = cloud.count(kDiffPath);
    start();
    refresh();
    ASSERT_TRUE(sync_until([&] { return cursor_row("lumi_vex_sync_info") == "lumi_vex_sync_info|c2|1|50"; }));
    EXPECT_EQ("c1", cloud.asked(kDiffPath)[before]);
    EXPECT_EQ((std::vector<std::string>{"1", "2"}),
              column("lumivex.db", "SELECT fid FROM image_filelist ORDER BY fid"));
}

// A framed transfer whose second frame cannot be written is given up: no
// cursor of it is stored and the type is synced again, from its stored
// cursor, instead of staying "synchronising". A frame the server fails does
// the same.
TEST_F(PictureSyncTest, AFailedFrameDoesNotStallTheSync) {
    cloud.frames(kBatchDiffPath, "null",
                 {diff_page(false, "b1", {picture(1)}), diff_page(false, "b2", {picture(2)}),
                  diff_page(false, "b3", {picture(3)})});
    start(LoginDocument().with("batch_diff_mode", "true"));
    ASSERT_EQ(SQLITE_OK, exec_on_stores(kFailPictureTwo));
    refresh();
    ASSERT_TRUE(sync_until([&] { return cloud.count(kBatchDiffPath) >= 2; }));
    drain_queues();
    EXPECT_EQ("", cursor_row("lumi_vex_sync_info"));
    for (const std::string& asked : cloud.asked(kBatchDiffPath)) {
        EXPECT_EQ("null", asked);
    }

    // Once the store takes the frames, the transfer's last frame stores its
    // cursor.
    ASSERT_EQ(SQLITE_OK, exec_on_stores("DROP TRIGGER refuse_two"));
    ASSERT_TRUE(sync_until([&] { return cursor_row("lumi_vex_sync_info") == "lumi_vex_sync_info|b3|1|50"; }));
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}),
              column("lumivex.db", "SELECT fid FROM image_filelist ORDER BY fid"));

    // A frame the server refuses (errno 5) gives up the transfer as well.
    cloud.frames(kBatchDiffPath, "b3",
                 {diff_page(false, "b4", {picture(4)}), "{\"errno\":5}", diff_page(false, "b6", {picture(6)})});
    get_lumi_vex_processer()->refresh_cache();
    // The failed block moves the timer to 600 s from when it is handled.
    ASSERT_TRUE(sync_until([&] { return capture.contains("on_file_diff_return local error=5"); }));
    drain_queues();
    EXPECT_EQ("lumi_vex_sync_info|b3|1|50", cursor_row("lumi_vex_sync_info"));
    cloud.frames(kBatchDiffPath, "b3", {diff_page(false, "b4", {picture(4)})});
    clock.advance(std::chrono::seconds(600));
    ASSERT_TRUE(sync_until([&] { return cursor_row("lumi_vex_sync_info") == "lumi_vex_sync_info|b4|2|50"; }));
}

// A list stores the time of its fetch only once its last page is in; a
// failed page is asked for again from where it failed.
TEST_F(PictureSyncTest, AListStoresItsFetchOnlyAfterItsLastPage) {
    cloud.page(kTagsPath, "1:0", list_page(true, {tag(10, "Cat"), tag(11, "Dog")}));
    cloud.page(kTagsPath, "1:2", "{\"errno\":31045}");
    start();
    refresh();
    ASSERT_TRUE(sync_until([&] { return cloud.count(kTagsPath) >= 2; }));
    drain_queues();
    EXPECT_EQ("", cursor_row("lumi_vex_tags_info"));
    // The error moved the timer to 600 s; the client's next refresh asks
    // again every 13 s.
    cloud.page(kTagsPath, "1:2", list_page(false, {tag(12, "Sea")}));
    refresh();
    ASSERT_TRUE(sync_until([&] { return !cursor_row("lumi_vex_tags_info").empty(); }));
    const std::vector<std::string> asked = cloud.asked(kTagsPath);
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{"1:0", "1:2", "1:2"}), std::vector<std::string>(asked.begin(), asked.begin() + 3));
    EXPECT_EQ((std::vector<std::string>{"10", "11", "12"}),
              column("lumivex.db", "SELECT tag_id FROM tags_info ORDER BY tag_id"));
}

// An answer that carries no cursor keeps the stored one: the next sync asks
// from it, not for a full listing again.
TEST_F(PictureSyncTest, AnAnswerWithoutCursorKeepsTheStoredOne) {
    start();
    cloud.page(kDiffPath, "null", diff_page(false, "c7", {picture(1)}));
    refresh();
    ASSERT_TRUE(sync_until([&] { return cursor_row("lumi_vex_sync_info") == "lumi_vex_sync_info|c7|1|50"; }));
    cloud.page(kDiffPath, "c7", "{\"errno\":0}");
    refresh();
    ASSERT_TRUE(sync_until([&] { return cursor_row("lumi_vex_sync_info") == "lumi_vex_sync_info|c7|2|50"; }));
    refresh();
    ASSERT_TRUE(sync_until([&] { return cloud.count(kDiffPath) >= 3; }));
    const std::vector<std::string> asked = cloud.asked(kDiffPath);
    for (size_t i = 1; i < asked.size(); ++i) {
        EXPECT_EQ("c7", asked[i]);
    }
}

// Stores that are not open refuse every write; the sync backs off for 600 s
// instead of fetching every 13 s.
TEST_F(PictureSyncTest, RefusedWritesBackOff) {
    // The tags pool cannot open: the stores stay not initialised, while the
    // cursors (file-list pool) still read.
    {
        RawDatabase raw(data.file("lumivex.db"));
        ASSERT_EQ(SQLITE_OK, raw.exec("CREATE VIEW tags_info AS SELECT 1 AS tag_id"));
    }
    cloud.page(kDiffPath, "null", diff_page(false, "c1", {picture(1)}));
    start();
    refresh();
    // Once the refusal is handled (a step queued before it may still ask
    // once more), the timer runs at 600 s.
    ASSERT_TRUE(sync_until([&] { return capture.contains("on_file_cache_add_return cookie = 3 error=1"); }));
    clock.advance(std::chrono::seconds(1));
    drain_queues();
    const size_t asked = cloud.count(kDiffPath);
    for (int i = 0; i < 10; ++i) {
        clock.advance(std::chrono::seconds(13));
        drain_queues();
    }
    EXPECT_EQ(asked, cloud.count(kDiffPath));
    clock.advance(std::chrono::seconds(600));
    ASSERT_TRUE(sync_until([&] { return cloud.count(kDiffPath) == asked + 1; }, 3));
    EXPECT_EQ("", cursor_row("lumi_vex_sync_info"));
}

// A refresh is refused until the stored cursors have answered and the login
// state is in; each refusal says why.
TEST_F(PictureSyncTest, ARefusedRefreshSaysWhy) {
    ASSERT_EQ(0, init(data.dir()));
    get_lumi_vex_processer()->set_lumi_vex_log_cb(&LogCapture::callback);
    drain_queues();
    EXPECT_EQ(0, refresh_cache());
    drain_queues();
    EXPECT_TRUE(capture.contains("LumivexFileListManager::refresh_cache refused: no login state"));
    clock.advance(std::chrono::seconds(13));
    drain_queues();
    EXPECT_EQ(0u, engine.server.requests().size());
}

// init, uninit and init again syncs on from the stored cursor; an init
// without uninit stops the manager before it, so that one manager syncs.
TEST_F(PictureSyncTest, RestartsSyncAgainAndASecondInitRunsOneManager) {
    cloud.page(kDiffPath, "null", diff_page(false, "c1", {picture(1)}));
    cloud.page(kDiffPath, "c1", diff_page(false, "c2", {picture(2)}));
    start();
    refresh();
    ASSERT_TRUE(sync_until([&] { return cursor_row("lumi_vex_sync_info") == "lumi_vex_sync_info|c1|1|50"; }));
    uninit();
    start();
    refresh();
    ASSERT_TRUE(sync_until([&] { return cursor_row("lumi_vex_sync_info") == "lumi_vex_sync_info|c2|2|50"; }));
    EXPECT_EQ((std::vector<std::string>{"null", "c1"}), cloud.asked(kDiffPath));

    // Both managers would be due; only the second may ask.
    cloud.page(kDiffPath, "c2", diff_page(false, "c3", {picture(3)}));
    refresh();
    start();
    refresh();
    ASSERT_TRUE(sync_until([&] { return cursor_row("lumi_vex_sync_info") == "lumi_vex_sync_info|c3|3|50"; }));
    for (int i = 0; i < 5; ++i) {
        clock.advance(std::chrono::seconds(13));
        drain_queues();
    }
    EXPECT_EQ(3u, cloud.count(kDiffPath));
}

}  // namespace quendra::drovik::lumivex::test
