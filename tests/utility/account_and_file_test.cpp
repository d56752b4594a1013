#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "base/util.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/scoped_settings.h"
#include "support/temp_dir.h"
#include "utility/utility.h"
#include "weburl/web_url_manager.h"

namespace quendra::drovik::lumivex::test {

namespace quendra::drovik::lumivex::test {
namespace {

namespace fs = boost::filesystem;

// The process-wide web URL manager for the length of a test.
class ProcessWideManager {
public:
    ProcessWideManager() { EXPECT_EQ(0, weburlmanager_initialize()); }
    ~ProcessWideManager() { weburlmanager_uninitialize(); }
    weburl::WebUrlManager& operator*() { return *get_weburlmanager(); }
};

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(UtilityAccounts, WithoutWebUrlManager) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    long long uk = 5;
    bool enabled = true;
    EXPECT_FALSE(utility::get_web_url_manager());
    EXPECT_EQ(2, utility::get_uk(uk));
    EXPECT_EQ(5, uk);
    EXPECT_EQ(5, utility::is_instant_speed_statistic_enable(enabled));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(1, utility::mas_move_sync_status_db("/tmp/", "/tmp/"));
    EXPECT_TRUE(capture.wait_for("ASSERT FAIL @ "));
}

TEST(UtilityAccounts, UserIdAndSampling) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    ProcessWideManager manager;
    EXPECT_EQ(get_weburlmanager(), utility::get_web_url_manager());
    struct Case {
        const char* name;
        long long uk;
        bool cleared;  // the user id emptied instead
        int get_code;
        long long got;
        const char* settings;
        bool sampled;
    };
    const std::vector<Case> cases = {
        {"defaults sample everyone", 1234567, false, 0, 1234567, "{}", true},
        {"negative id", -7, false, 0, -7, "{}", true},
        {"percent of mod", 1234, false, 0, 1234,
         "{\"system_limit\": {\"statistic_sample_percent\": 30, \"statistic_sample_mod\": 100}}", false},
        {"below percent", 1229, false, 0, 1229,
         "{\"system_limit\": {\"statistic_sample_percent\": 30, \"statistic_sample_mod\": 100}}", true},
        {"unusable mod", 1, false, 0, 1, "{\"system_limit\": {\"statistic_sample_mod\": 0}}", false},
        {"empty id", 0, true, 1, -1, "{}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cleared) {
            (*manager).clear_internal_state_task();
        } else {
            (*manager).set_uk(c.uk);
        }
        ScopedSettings settings(c.settings);
        long long uk = -1;
        EXPECT_EQ(c.get_code, utility::get_uk(uk));
        EXPECT_EQ(c.got, uk);
        bool enabled = !c.sampled;
        utility::is_instant_speed_statistic_enable(enabled);
        EXPECT_EQ(c.sampled, enabled);
    }
    ASSERT_TRUE(capture.wait_for("is_instant_speed_statistic_enable lexical_cast "));

    // The member keys win over the plain ones.
    (*manager).set_uk(50);
    (*manager).set_vip_flag_and_level(1, 1);
    ScopedSettings member("{\"system_limit\": {\"statistic_sample_percent\": 100, \"statistic_member_sample_percent\": 0}}");
    bool enabled = true;
    EXPECT_EQ(0, utility::is_instant_speed_statistic_enable(enabled));
    EXPECT_FALSE(enabled);
}

TEST(UtilityFiles, FileInfoAndLocalPaths) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    TempDir tmp;
    write_file(tmp.file("f"), "12345");
    struct utimbuf times = {1600000000, 1600000000};
    ASSERT_EQ(0, utime(tmp.file("f").c_str(), &times));
    long long mtime = 0;
    long long size = 0;
    EXPECT_EQ(0, utility::get_file_info(tmp.file("f"), mtime, size));
    EXPECT_EQ(1600000000, mtime);
    EXPECT_EQ(5, size);
    EXPECT_EQ(0, utility::get_file_info(tmp.path(), mtime, size));
    EXPECT_EQ(0, size);
    EXPECT_EQ(1, utility::get_file_info(tmp.file("missing"), mtime, size));
    EXPECT_TRUE(capture.wait_for("get_file_info stat " + tmp.file("missing") + " failed with errno 2"));

    std::string out;
    EXPECT_EQ(0, utility::get_accurate_local_path("C:\\a\\b.txt", "/srv/c/d.jpg", out));
    EXPECT_EQ("C:\\a\\d.jpg", out);
    EXPECT_EQ(0, utility::get_accurate_local_path("local", "name", out));
    EXPECT_EQ("localname", out);

    std::string host;
    int type = 9;
    int port = 9;
    EXPECT_EQ(1, utility::get_personal_proxy("u", type, host, port));
    EXPECT_EQ(9, type);
}

TEST(UtilityFiles, SyncStatusDatabaseName) {
    std::string name = "untouched";
    EXPECT_EQ(1, utility::get_sync_status_cache_db_name("/p", 0, name));
    EXPECT_EQ(1, utility::get_sync_status_cache_db_name("", 5, name));
    EXPECT_EQ("untouched", name);
    EXPECT_EQ(0, utility::get_sync_status_cache_db_name("/A/b", 42, name));
    EXPECT_EQ("S" + base::util::md5("/a/b|42") + ".db", name);
}

TEST(UtilityFiles, MoveSyncStatusDatabase) {
    QueuesRunning queues;
    ProcessWideManager manager;
    (*manager).set_uk(42);
    std::string name;
    ASSERT_EQ(0, utility::get_sync_status_cache_db_name("/_ulv_.workspace", 42, name));
    struct Case {
        const char* name;
        bool source_exists;
        bool target_exists;
        int code;
        bool source_after;
        const char* target_after;
    };
    const std::vector<Case> cases = {
        {"moved", true, false, 0, false, "source"},
        {"target present", true, true, 1, true, "target"},
        {"nothing to move", false, false, 0, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const std::string src = tmp.file("src/");
        const std::string dst = tmp.file("deep/dst/");
        fs::create_directories(src);
        if (c.source_exists) {
            write_file(src + name, "source");
        }
        if (c.target_exists) {
            fs::create_directories(dst);
            write_file(dst + name, "target");
        }
        EXPECT_EQ(c.code, utility::mas_move_sync_status_db(src, dst));
        EXPECT_TRUE(fs::is_directory(dst));
        EXPECT_EQ(c.source_after, fs::exists(src + name));
        EXPECT_TRUE(fs::is_directory(src));
        if (c.target_after != nullptr) {
            std::ifstream in(dst + name);
            std::string text;
            in >> text;
            EXPECT_EQ(c.target_after, text);
        } else {
            EXPECT_FALSE(fs::exists(dst + name));
        }
    }

    // Without a usable user id there is no name, and nothing is touched.
    TempDir tmp;
    write_file(tmp.file("keep"), "x");
    (*manager).set_uk(0);
    EXPECT_EQ(1, utility::mas_move_sync_status_db(tmp.dir(), tmp.file("other/")));
    EXPECT_TRUE(fs::exists(tmp.file("keep")));
    (*manager).clear_internal_state_task();
    EXPECT_EQ(1, utility::mas_move_sync_status_db(tmp.dir(), tmp.file("other/")));
    EXPECT_TRUE(fs::exists(tmp.file("keep")));
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test

}  // namespace quendra::drovik::lumivex::test
