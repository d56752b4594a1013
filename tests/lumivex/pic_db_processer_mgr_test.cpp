#include <chrono>
#include <functional>
#include <future>
#include <string>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "base/message_loop.h"
#include "pic_db_processer_mgr.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

// The client stops the component while the opening of the stores still waits
// on the database queue: the opening runs, then the close. Once both have run
// the manager is closed, and the next start opens the stores again.
TEST(PicDBProcesserMgr, StopBeforeTheOpeningRanLeavesTheManagerReopenable) {
    QueuesRunning queues;
    TempDir dir;
    boost::shared_ptr<PicDBProcesserMgr> manager = boost::make_shared<PicDBProcesserMgr>();

    QueueHold hold(Queue::database);
    ASSERT_EQ(0, manager->init_db_manager(dir.dir()));
    // On a queue thread uninit_db_manager queues the close without waiting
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
        {"query_search_db_thread", [&] { manager->query_search_db_thread(1, "{}"); }},
        {"on_query_search_return", [&] { manager->on_query_search_return(0, 1, "[]", 0); }},
    };
    for (const auto& step : steps) {
        EXPECT_DEATH(step.step(), "ASSERT FAIL @ src/pic_db_processer_mgr\\.cpp") << step.name;
    }
}

}  // namespace quendra::drovik::lumivex::test
