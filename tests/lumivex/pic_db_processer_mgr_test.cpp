#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "base/message_loop.h"
#include "pic_db_processer_mgr.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/raw_database.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

namespace {

const char g_count_query[] = "{\"search_type\":3}";

// The cookies of the answers, in arrival order (on the logic queue; read
// after a drain).
void note_cookie(void* user_data, long long cookie, BrowserCode, std::string) {
    static_cast<std::vector<long long>*>(user_data)->push_back(cookie);
}

}  // namespace

// The client stops the component while the opening of the stores still waits
// on the database queue: the opening runs, then the close. Once both have run
// the manager is closed, and the next start opens the stores again.
TEST(PicDBProcesserMgr, StopBeforeTheOpeningRanLeavesTheManagerReopenable) {
    QueuesRunning queues;
    TempDir dir;
    boost::shared_ptr<PicDBProcesserMgr> manager = boost::make_shared<PicDBProcesserMgr>();

    QueueHold hold(Queue::database);
    ASSERT_EQ(0, manager->init_db_manager(dir.dir()));
    // uninit_db_manager queues the close behind the opening without waiting
    // for it, so the database queue can be let go after it.
    post_to(Queue::worker, [&] {
        manager->uninit_db_manager();
        hold.release();
    });
    drain_queues();
    EXPECT_FALSE(manager->is_initialized());
    long long cookie = 0;
    EXPECT_EQ(6, manager->execute_search(&cookie, "{\"search_type\":3}"));

    ASSERT_EQ(0, manager->init_db_manager(dir.dir()));
    drain_queues();
    EXPECT_TRUE(manager->is_initialized());
    EXPECT_EQ(0, manager->execute_search(&cookie, "{\"search_type\":3}"));
    EXPECT_EQ(1, cookie);
    EXPECT_EQ(0, manager->uninit_db_manager());
}

// The tags pool cannot make its table (a view has the name): the opening run
// stops there. The pools before it stay, the search and vector pools are
// never made, and a second run stops at once on the face-remark pool.
TEST(PicDBProcesserMgr, AnOpeningThatStopsAtTheTagsPoolKeepsTheEarlierPools) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    TempDir dir;
    {
        RawDatabase raw(dir.file("lumivex.db"));
        ASSERT_EQ(SQLITE_OK, raw.exec("CREATE VIEW tags_info AS SELECT 1 AS tag_id"));
    }
    boost::shared_ptr<PicDBProcesserMgr> manager = boost::make_shared<PicDBProcesserMgr>();
    EXPECT_EQ(1, run_on_queue(Queue::database, [&] { return manager->init_db_thread(dir.dir()); }));
    EXPECT_FALSE(manager->is_initialized());
    EXPECT_TRUE(capture.wait_for("TagsInfoDatabasePool::initialize execute_sql create table fail["));
    EXPECT_FALSE(boost::filesystem::exists(dir.file("picvector.db")));
    long long cookie = 5;
    EXPECT_EQ(6, manager->execute_search(&cookie, g_count_query));
    EXPECT_EQ(5, cookie);

    drain_queues();
    capture.clear();
    EXPECT_EQ(1, run_on_queue(Queue::database, [&] { return manager->init_db_thread(dir.dir()); }));
    drain_queues();
    EXPECT_FALSE(capture.contains("TagsInfoDatabasePool::initialize"));
    EXPECT_FALSE(manager->is_initialized());
    // Each pool up to the failing one is still in place: none is made again.
    const std::string db = dir.file("lumivex.db");
    const struct {
        const char* name;
        std::function<BrowserCode()> step;
    } kept[] = {
        {"face remarks", [&] { return manager->init_face_remark(db); }},
        {"file list", [&] { return manager->init_file_list(db); }},
        {"places", [&] { return manager->init_pic_poi(db); }},
        {"tags", [&] { return manager->init_tags_info(db); }},
    };
    for (const auto& k : kept) {
        EXPECT_EQ(7, run_on_queue(Queue::database, k.step)) << k.name;
    }

    // Once closed, and with the name free, the stores open. The close is only
    // queued, and the last store to close checkpoints the WAL under an
    // exclusive lock: a drop meanwhile, on a connection with no busy handler,
    // would find the file busy.
    EXPECT_EQ(0, manager->uninit_db_manager());
    drain_queues();
    {
        RawDatabase raw(db);
        ASSERT_EQ(SQLITE_OK, raw.exec("DROP VIEW tags_info"));
    }
    EXPECT_EQ(0, run_on_queue(Queue::database, [&] { return manager->init_db_thread(dir.dir()); }));
    EXPECT_TRUE(manager->is_initialized());
    EXPECT_EQ(0, manager->uninit_db_manager());
}

// A search queued before the close is abandoned: no answer reaches the
// callback; after the next opening cookies start at 1 again.
TEST(PicDBProcesserMgr, AnAnswerQueuedBeforeTheCloseIsDroppedAndCookiesStartAgain) {
    QueuesRunning queues;
    TempDir dir;
    boost::shared_ptr<PicDBProcesserMgr> manager = boost::make_shared<PicDBProcesserMgr>();
    ASSERT_EQ(0, manager->init_db_manager(dir.dir()));
    drain_queues();
    ASSERT_TRUE(manager->is_initialized());
    std::vector<long long> answered;
    ASSERT_EQ(0, manager->set_search_result_callback(&answered, &note_cookie));
    long long cookie = 0;
    ASSERT_EQ(0, manager->execute_search(&cookie, g_count_query));
    drain_queues();
    EXPECT_EQ((std::vector<long long>{1}), answered);

    {
        QueueHold hold(Queue::database);
        ASSERT_EQ(0, manager->execute_search(&cookie, g_count_query));
        EXPECT_EQ(2, cookie);
        post_to(Queue::worker, [&] {
            manager->uninit_db_manager();
            hold.release();
        });
        drain_queues();
    }
    EXPECT_EQ((std::vector<long long>{1}), answered);
    EXPECT_FALSE(manager->is_initialized());

    ASSERT_EQ(0, manager->init_db_manager(dir.dir()));
    drain_queues();
    ASSERT_EQ(0, manager->set_search_result_callback(&answered, &note_cookie));
    ASSERT_EQ(0, manager->execute_search(&cookie, g_count_query));
    EXPECT_EQ(1, cookie);
    drain_queues();
    EXPECT_EQ((std::vector<long long>{1, 1}), answered);
    EXPECT_EQ(0, manager->uninit_db_manager());
}

// The stores' file names are appended to the directory as C strings; one that
// holds a NUL byte is refused before anything is queued.
TEST(PicDBProcesserMgr, ADirectoryWithANulByteQueuesNoOpening) {
    QueuesRunning queues;
    TempDir dir;
    boost::shared_ptr<PicDBProcesserMgr> manager = boost::make_shared<PicDBProcesserMgr>();
    EXPECT_EQ(7, manager->init_db_manager(dir.dir() + std::string(1, '\0') + "x/"));
    drain_queues();
    EXPECT_FALSE(manager->is_initialized());
    EXPECT_TRUE(boost::filesystem::is_empty(dir.path()));
}

// Every step that names the database or the logic queue checks that it runs there.
TEST(PicDBProcesserMgrDeathTest, AStepOffItsQueueEndsATestProgram) {
    TempDir dir;
    boost::shared_ptr<PicDBProcesserMgr> manager = boost::make_shared<PicDBProcesserMgr>();
    const std::string db = dir.file("lumivex.db");
    const struct {
        const char* name;
        std::function<void()> step;
    } steps[] = {
        {"init_db_thread", [&] { manager->init_db_thread(dir.dir()); }},
        {"init_face_remark", [&] { manager->init_face_remark(db); }},
        {"init_file_list", [&] { manager->init_file_list(db); }},
        {"init_pic_poi", [&] { manager->init_pic_poi(db); }},
        {"init_tags_info", [&] { manager->init_tags_info(db); }},
        {"init_search_pool", [&] { manager->init_search_pool(db); }},
        {"init_vector_diff", [&] { manager->init_vector_diff(dir.file("picvector.db")); }},
        {"uninit_db_manager_inner", [&] { manager->uninit_db_manager_inner(); }},
        {"query_search_db_thread", [&] { manager->query_search_db_thread(0, 1, "{}"); }},
        {"on_query_search_return", [&] { manager->on_query_search_return(0, 0, 1, "[]", 0); }},
    };
    for (const auto& step : steps) {
        EXPECT_DEATH(step.step(), "ASSERT FAIL @ src/pic_db_processer_mgr\\.cpp") << step.name;
    }
}

}  // namespace quendra::drovik::lumivex::test
