#include <string>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "base/platform_api_mac.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/store_records.h"
#include "support/temp_dir.h"
#include "updater/lumivex_file_list_manager.h"

namespace quendra::drovik::lumivex::test {

namespace {

class FileListManagerTest : public ::testing::Test {
protected:
    FileListManagerTest() : manager(boost::make_shared<LumivexFileListManager>()) { capture.install(); }
    ~FileListManagerTest() override {
        manager->uninitialize();
        drain_queues();
    }

    QueuesRunning queues;
    LogCapture capture;
    TempDir dir;
    boost::shared_ptr<LumivexFileListManager> manager;
};

}  // namespace

// A refresh waits for the stored cursors, then for the login state; both
// refusals are silent checks with their own codes and a reason in the log.
TEST_F(FileListManagerTest, RefreshWaitsForTheStoredCursorsAndTheLoginState) {
    ASSERT_EQ(0, manager->initialize());
    EXPECT_EQ(9, manager->refresh_cache(LUMI_VEX_DATA_TYPE_FILE_LIST, filelist::FILE_DIFF_SOURCE_TYPE_MANUAL));
    ASSERT_EQ(0, manager->init_internal_state(dir.dir()));
    // Without a picture database manager the reads answer 3: an answer all
    // the same.
    drain_queues();
    EXPECT_EQ(5, manager->refresh_cache(LUMI_VEX_DATA_TYPE_FILE_LIST, filelist::FILE_DIFF_SOURCE_TYPE_MANUAL));
    drain_queues();
    EXPECT_TRUE(capture.contains("LumivexFileListManager::refresh_cache refused: stored cursors not loaded yet"));
    EXPECT_TRUE(capture.contains("LumivexFileListManager::refresh_cache refused: no login state"));
    EXPECT_TRUE(capture.contains("on_file_cache_cursor_query_return cookie = 1 error=3"));
    EXPECT_EQ(7, manager->init_internal_state(""));
}

// Tags and persons take part once their last fetch is more than a day old.
TEST_F(FileListManagerTest, AListFetchedADayAgoOrLessWaitsForTheNextStart) {
    const long long now = base::platform::get_current_time();
    // 0: the type gets a status and syncs; 1: it sits out.
    const struct {
        const char* name;
        std::string stored;
        BrowserCode code;
    } cases[] = {
        {"never fetched", "", BROWSER_CODE_SUCCESS},
        {"no number", "not a number", BROWSER_CODE_SUCCESS},
        {"signed zero", "+0", BROWSER_CODE_SUCCESS},
        {"just under a day", std::to_string(now - 86398), BROWSER_CODE_FAILED},
        {"a day and a second", std::to_string(now - 86401), BROWSER_CODE_SUCCESS},
        {"an hour", std::to_string(now - 3600), BROWSER_CODE_FAILED},
    };
    for (const auto& c : cases) {
        boost::shared_ptr<LumivexFileListManager> fresh = boost::make_shared<LumivexFileListManager>();
        EXPECT_EQ(c.code, fresh->add_lumi_vex_tags_diff(c.stored, LUMI_VEX_DATA_TYPE_FACE_REMARK)) << c.name;
    }
    EXPECT_EQ(1, manager->add_lumi_vex_tags_diff("0", LUMI_VEX_DATA_TYPE_FILE_LIST));
    drain_queues();
    EXPECT_TRUE(capture.contains("add_lumi_vex_tags_diff cursor=not a number"));
}

// Only the running processor of a type is heard: an answer with any other
// cookie, or a write completion that matches no record, changes nothing.
TEST_F(FileListManagerTest, AnswersAndWritesOfNoCurrentProcessorAreIgnored) {
    ASSERT_EQ(0, manager->initialize());
    ASSERT_EQ(0, manager->init_internal_state(dir.dir()));
    drain_queues();
    Record page = json(R"({"hasmore":"false","cursor":"c9"})");
    page.add_child("data", update_tree({change(false, json(R"({"fid":"4"})"))}));
    EXPECT_EQ(0, manager->on_file_diff_return(77, 0, page, LUMI_VEX_DATA_TYPE_FILE_LIST));
    EXPECT_EQ(0, manager->on_file_diff_return(78, 0, page, static_cast<LumiVexDataType>(3)));
    drain_queues();
    EXPECT_FALSE(manager->is_synchronizing(LUMI_VEX_DATA_TYPE_FILE_LIST));
    EXPECT_EQ(2u, capture.count_containing("stale answer ignored"));
    EXPECT_EQ(0, run_on_queue(Queue::logic, [&] { return manager->process_file_cache_operate_logic_thread(5, 3); }));
    EXPECT_EQ(0, run_on_queue(Queue::database, [&] {
                  return manager->on_file_cache_add_return(6, LUMI_VEX_DATA_TYPE_VECTOR, true, 0);
              }));
    drain_queues();
    EXPECT_FALSE(manager->is_synchronizing(LUMI_VEX_DATA_TYPE_FILE_LIST));
    EXPECT_TRUE(capture.contains("no record for cookie=5"));
    EXPECT_EQ(1, manager->start_data_diff(static_cast<LumiVexDataType>(3)));
    EXPECT_EQ(1, manager->start_data_diff(LUMI_VEX_DATA_TYPE_VECTOR));
}

}  // namespace quendra::drovik::lumivex::test
