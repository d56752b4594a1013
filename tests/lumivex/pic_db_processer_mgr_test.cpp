#include <chrono>
#include <future>
#include <string>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "base/message_loop.h"
#include "pic_db_processer_mgr.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace messageloop = quendra::drovik::base::messageloop;
using lumivex_test::QueuesRunning;
using lumivex_test::TempDir;
using quendra::drovik::lumivex::PicDBProcesserMgr;

// The client stops the component while the opening of the stores still waits
// on the database queue: the opening runs, then the close. Once both have run
// the manager is closed, and the next start opens the stores again.
TEST(PicDBProcesserMgr, StopBeforeTheOpeningRanLeavesTheManagerReopenable) {
    QueuesRunning queues;
    TempDir dir;
    boost::shared_ptr<PicDBProcesserMgr> manager = boost::make_shared<PicDBProcesserMgr>();

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    messageloop::post_database_task([released] { released.wait_for(std::chrono::seconds(10)); });
    ASSERT_EQ(0, manager->init_db_manager(dir.dir()));
    // On a queue thread uninit_db_manager queues the close without waiting
    // for it, so the database queue can be let go after it.
    messageloop::post_worker_task([&] {
        manager->uninit_db_manager();
        release.set_value();
    });
    lumivex_test::drain_queues();
    EXPECT_FALSE(manager->is_initialized());
    long long cookie = 0;
    EXPECT_EQ(6, manager->execute_search(&cookie, "{\"search_type\":3}"));

    ASSERT_EQ(0, manager->init_db_manager(dir.dir()));
    lumivex_test::drain_queues();
    EXPECT_TRUE(manager->is_initialized());
    EXPECT_EQ(0, manager->execute_search(&cookie, "{\"search_type\":3}"));
    EXPECT_EQ(1, cookie);
    EXPECT_EQ(0, manager->uninit_db_manager());
}
