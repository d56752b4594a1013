#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "base/message_loop.h"
#include "base/platform_api_mac.h"
#include "base/seams_for_testing.h"
#include "pic_db_processer_mgr.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/raw_database.h"
#include "support/store_records.h"
#include "support/temp_dir.h"
#include "updater/lumivex_file_list_cache.h"

namespace quendra::drovik::lumivex::test {

namespace {

using base::seams::ScopedClockOffset;
using base::seams::ScopedRandomDraw;

const LumiVexDataType kTypes[] = {LUMI_VEX_DATA_TYPE_FILE_LIST, LUMI_VEX_DATA_TYPE_TAGS,
                                  LUMI_VEX_DATA_TYPE_FACE_REMARK, LUMI_VEX_DATA_TYPE_VECTOR};

// What the callbacks were told, one line each, in arrival order; a line from
// anywhere but the database queue says so.
class Calls {
public:
    LumivexFileListCache::ItemsCallback items() {
        return [this](long long cookie, LumiVexDataType type, bool flag, int code) {
            note("items " + std::to_string(cookie) + " type=" + std::to_string(type) + " flag=" +
                 (flag ? "1" : "0") + " code=" + std::to_string(code));
            return 0;
        };
    }
    LumivexFileListCache::RemoveCallback removed() {
        return [this](long long cookie, int code, LumiVexDataType type) {
            note("removed " + std::to_string(cookie) + " code=" + std::to_string(code) +
                 " type=" + std::to_string(type));
            return 0;
        };
    }
    LumivexFileListCache::SelectCursorCallback cursor() {
        return [this](long long cookie, int code, std::string& cursor, int& count, int& cycle) {
            note("cursor " + std::to_string(cookie) + " code=" + std::to_string(code) + " [" + cursor + "] " +
                 std::to_string(count) + " " + std::to_string(cycle));
            return 0;
        };
    }
    LumivexFileListCache::CodeCallback code(const std::string& what) {
        return [this, what](long long cookie, int code) {
            note(what + " " + std::to_string(cookie) + " code=" + std::to_string(code));
            return 0;
        };
    }
    // Everything reported so far, once the database queue has run what was
    // queued.
    std::vector<std::string> taken() {
        drain_queue(Queue::database);
        std::lock_guard<std::mutex> lock(_mutex);
        std::vector<std::string> out;
        out.swap(_lines);
        return out;
    }

    void note(const std::string& line) {
        std::lock_guard<std::mutex> lock(_mutex);
        _lines.push_back(base::messageloop::runs_on(Queue::database) ? line : line + " OFF QUEUE");
    }

private:
    std::mutex _mutex;
    std::vector<std::string> _lines;
};

// A diff result as the processors hand it over: the records under "data".
Record diff_result(const std::vector<Record>& entries) {
    Record result;
    result.add_child("data", update_tree(entries));
    result.put("hasmore", "false");
    result.put("cursor", "c1");
    return result;
}

class CacheTest : public ::testing::Test {
protected:
    CacheTest() : cache(boost::make_shared<LumivexFileListCache>()) { capture.install(); }

    // The process's picture database manager, its stores open on `dir`.
    void open_stores() {
        ASSERT_EQ(0, db_processer_manager_holder().initialize());
        ASSERT_EQ(0, db_processer_manager_holder().get()->init_db_manager(dir.dir()));
        drain_queues();
        ASSERT_TRUE(db_processer_manager_holder().get()->is_initialized());
    }
    void TearDown() override {
        boost::shared_ptr<PicDBProcesserMgr> manager = db_processer_manager_holder().get();
        if (manager) {
            manager->uninit_db_manager();
        }
        drain_queues();
    }

    std::vector<std::string> files() const {
        return RawDatabase(dir.file("lumivex.db")).column("SELECT fid FROM image_filelist ORDER BY fid");
    }

    QueuesRunning queues;
    LogCapture capture;
    TempDir dir;
    boost::shared_ptr<LumivexFileListCache> cache;
    Calls calls;
};

}  // namespace

// The copy is valid for 600 s after a sync; a refresh is due after a random
// 360001 to 540001 ms (the two draws at the ends of the range pinned here).
TEST_F(CacheTest, ValidityAndRefreshDueFollowTheLastSync) {
    ScopedClockOffset clock;
    // Ticks well past the longest draw, so that "never synced" is due.
    clock.advance(std::chrono::minutes(10));
    const long long now = base::platform::get_tick_count();
    const struct {
        const char* name;
        long long synced;  // 0: never
        int draw;
        bool valid;
        bool due;
    } cases[] = {
        {"never synchronised", 0, 0, false, true},
        {"never synchronised, longest draw", 0, 2147483647, false, true},
        {"just now", now, 0, true, false},
        {"just now, longest draw", now, 2147483647, true, false},
        {"359 s ago, shortest draw", now - 359000, 0, true, false},
        {"361 s ago, shortest draw", now - 361000, 0, true, true},
        {"539 s ago, longest draw", now - 539000, 2147483647, true, false},
        {"541 s ago, longest draw", now - 541000, 2147483647, true, true},
        {"599 s ago", now - 599000, 2147483647, true, true},
        {"601 s ago", now - 601000, 0, false, true},
    };
    for (const auto& c : cases) {
        ScopedRandomDraw draw(c.draw);
        for (LumiVexDataType type : kTypes) {
            cache->set_time_from_type(type, c.synced);
            EXPECT_EQ(c.valid, cache->is_cache_valid(type)) << c.name << " type " << type;
            EXPECT_EQ(c.due, cache->need_pre_refresh(type)) << c.name << " type " << type;
        }
    }

    // Marking one type synchronised leaves the others as they were.
    cache->set_time_from_type(LUMI_VEX_DATA_TYPE_TAGS, 0);
    EXPECT_EQ(0, cache->cache_synchronized(LUMI_VEX_DATA_TYPE_FILE_LIST));
    EXPECT_TRUE(cache->is_cache_valid(LUMI_VEX_DATA_TYPE_FILE_LIST));
    EXPECT_FALSE(cache->is_cache_valid(LUMI_VEX_DATA_TYPE_TAGS));
    clock.advance(std::chrono::milliseconds(600000));
    EXPECT_FALSE(cache->is_cache_valid(LUMI_VEX_DATA_TYPE_FILE_LIST));
    drain_queues();
    EXPECT_TRUE(capture.contains("LumivexFileListCache::cache_synchronized: 0"));
    EXPECT_FALSE(capture.contains("ASSERT FAIL"));
}

// A type that was never synchronised is due only once the uptime passes the
// draw: a machine that has just started waits 6 to 9 minutes.
TEST_F(CacheTest, ATypeNeverSynchronisedWaitsForTheUptimeToPassTheDraw) {
    ScopedRandomDraw longest(2147483647);
    const long long uptime = base::platform::get_tick_count();
    EXPECT_EQ(uptime > 540001, cache->need_pre_refresh(LUMI_VEX_DATA_TYPE_VECTOR));
    ScopedClockOffset clock;
    clock.advance(std::chrono::milliseconds(540002));
    EXPECT_TRUE(cache->need_pre_refresh(LUMI_VEX_DATA_TYPE_VECTOR));
}

// Invalidating and clearing make the type's copy invalid at once; clear
// leaves the stores as they are and answers 3. A sync time in the future is
// a logged check, and the comparisons go on.
TEST_F(CacheTest, InvalidatingAndClearingAndAFutureSyncTime) {
    open_stores();
    ASSERT_EQ(0, cache->update_file_items(1, LUMI_VEX_DATA_TYPE_FILE_LIST, false,
                                          diff_result({change(false, json(R"({"fid":"4"})"))}), calls.items()));
    ASSERT_EQ((std::vector<std::string>{"items 1 type=0 flag=0 code=0"}), calls.taken());

    for (LumiVexDataType type : kTypes) {
        cache->cache_synchronized(type);
    }
    EXPECT_EQ(0, cache->invalid_cache(LUMI_VEX_DATA_TYPE_TAGS));
    EXPECT_EQ(0, cache->clear(9, LUMI_VEX_DATA_TYPE_FILE_LIST, calls.code("clear")));
    EXPECT_EQ(0, cache->get_time_from_type(LUMI_VEX_DATA_TYPE_FILE_LIST));
    EXPECT_FALSE(cache->is_cache_valid(LUMI_VEX_DATA_TYPE_FILE_LIST));
    EXPECT_FALSE(cache->is_cache_valid(LUMI_VEX_DATA_TYPE_TAGS));
    EXPECT_TRUE(cache->is_cache_valid(LUMI_VEX_DATA_TYPE_FACE_REMARK));
    EXPECT_EQ((std::vector<std::string>{"clear 9 code=3"}), calls.taken());
    EXPECT_EQ((std::vector<std::string>{"4"}), files());
    drain_queues();
    EXPECT_TRUE(capture.contains("LumivexFileListCache::invalid_cache\xef\xbc\x9a 1"));
    EXPECT_TRUE(capture.contains("LumivexFileListCache::invalid_cache\xef\xbc\x9a 0"));

    capture.clear();
    cache->set_time_from_type(LUMI_VEX_DATA_TYPE_VECTOR, base::platform::get_tick_count() + 60000);
    EXPECT_TRUE(cache->is_cache_valid(LUMI_VEX_DATA_TYPE_VECTOR));
    EXPECT_FALSE(cache->need_pre_refresh(LUMI_VEX_DATA_TYPE_VECTOR));
    drain_queues();
    EXPECT_EQ(2u, capture.count_containing("ASSERT FAIL @ src/updater/lumivex_file_list_cache.cpp"));
}

// The client's thread, the database queue and the logic queue all use the
// sync times; the cache's own lock keeps them apart (a race here is
// ThreadSanitizer's to find).
TEST_F(CacheTest, SyncTimesAreSafeFromSeveralThreads) {
    std::atomic<bool> go(false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            while (!go) {
                std::this_thread::yield();
            }
            for (int i = 0; i < 2000; ++i) {
                // Every value the type can hold; reads of types without an
                // entry insert one.
                cache->set_time_from_type(static_cast<LumiVexDataType>(i % 8), i);
                cache->get_time_from_type(static_cast<LumiVexDataType>((i + t) % 8));
                cache->is_cache_valid(kTypes[i % 4]);
                cache->need_pre_refresh(kTypes[(i + t) % 4]);
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(7, cache->get_time_from_type(static_cast<LumiVexDataType>(7)) % 8);
}

// Diff results, deletions and cursors reach the stores through the picture
// database manager on the database queue, and the callbacks hear the stores'
// codes in the order of the requests.
TEST_F(CacheTest, StoreStepsReachTheStoresAndReportInOrder) {
    open_stores();
    Record empty_data;
    empty_data.add_child("data", Record());
    Record no_data = json(R"({"hasmore":"false","cursor":"c"})");
    cache->update_file_items(1, LUMI_VEX_DATA_TYPE_FILE_LIST, true,
                             diff_result({change(false, json(R"({"fid":"5","poi_tree":[{"poi_name":"Pier"}]})")),
                                          change(false, json(R"({"fid":"6"})"))}),
                             calls.items());
    cache->update_file_items(2, LUMI_VEX_DATA_TYPE_TAGS, false, empty_data, calls.items());
    cache->update_file_items(3, LUMI_VEX_DATA_TYPE_TAGS, false, no_data, calls.items());
    cache->update_file_items(4, LUMI_VEX_DATA_TYPE_TAGS, false, Record(), calls.items());
    cache->update_file_items(5, static_cast<LumiVexDataType>(3), false,
                             diff_result({change(false, json(R"({"fid":"7"})"))}), calls.items());
    cache->update_file_items(6, LUMI_VEX_DATA_TYPE_FILE_LIST, false,
                             diff_result({change(true, json(R"({"fid":"5"})"))}), calls.items());
    cache->add_file_items(7, LUMI_VEX_DATA_TYPE_FILE_LIST, true, records({R"({"fid":"8"})"}), calls.items());
    cache->add_file_items(8, LUMI_VEX_DATA_TYPE_TAGS, false, {}, calls.items());
    cache->remove_file_items(9, LUMI_VEX_DATA_TYPE_FILE_LIST, records({R"({"fid":"6"})"}), calls.removed());
    cache->remove_file_items(10, LUMI_VEX_DATA_TYPE_TAGS, records({R"({"fid":"8"})"}), calls.removed());
    cache->remove_file_items(11, LUMI_VEX_DATA_TYPE_FILE_LIST, {}, calls.removed());
    cache->add_sync_cursor(12, "c-files", 2, 50, calls.code("stored"), "lumi_vex_sync_info");
    cache->add_sync_cursor(13, "", 2, 50, calls.code("stored"), "lumi_vex_tags_info");
    cache->add_sync_cursor(14, "c-vectors", 0, 7, calls.code("stored"), "cloud_vector_sync_info");
    cache->select_sync_cursor(15, calls.cursor(), "lumi_vex_sync_info");
    cache->select_sync_cursor(16, calls.cursor(), "lumi_vex_tags_info");
    cache->select_sync_cursor(17, calls.cursor(), "cloud_vector_sync_info");
    // An empty callback: the step runs and tells nobody.
    cache->update_file_items(18, LUMI_VEX_DATA_TYPE_FILE_LIST, false,
                             diff_result({change(false, json(R"({"fid":"9"})"))}),
                             LumivexFileListCache::ItemsCallback());
    EXPECT_EQ((std::vector<std::string>{
                  "items 1 type=0 flag=1 code=0",
                  "items 2 type=1 flag=0 code=0",
                  "items 3 type=1 flag=0 code=3",
                  "items 4 type=1 flag=0 code=0",
                  "items 5 type=3 flag=0 code=1",
                  "items 6 type=0 flag=0 code=0",
                  "items 7 type=0 flag=1 code=0",
                  "items 8 type=1 flag=0 code=0",
                  "removed 9 code=0 type=0",
                  "removed 10 code=1 type=1",
                  "removed 11 code=0 type=0",
                  "stored 12 code=0",
                  "stored 13 code=3",
                  "stored 14 code=0",
                  "cursor 15 code=0 [c-files] 2 50",
                  "cursor 16 code=0 [] 0 50",
                  "cursor 17 code=0 [c-vectors] 0 7",
              }),
              calls.taken());
    EXPECT_EQ((std::vector<std::string>{"8", "9"}), files());
    RawDatabase main(dir.file("lumivex.db"));
    EXPECT_EQ((std::vector<std::string>{}), main.column("SELECT fid FROM image_poi_info"));
    EXPECT_EQ((std::vector<std::string>{"lumi_vex_sync_info"}), main.column("SELECT name FROM sync_cursor"));
    EXPECT_EQ((std::vector<std::string>{"cloud_vector_sync_info|c-vectors"}),
              RawDatabase(dir.file("picvector.db")).rows("SELECT name, cursor FROM sync_cursor"));
}

// Without a picture database manager every step answers 3; with one whose
// stores are not open the stores' refusals come through unchanged.
TEST_F(CacheTest, WithoutManagerOrOpenStoresTheStepsRefuse) {
    const Record page = diff_result({change(false, json(R"({"fid":"1"})"))});
    auto ask_everything = [&] {
        cache->update_file_items(1, LUMI_VEX_DATA_TYPE_FILE_LIST, false, page, calls.items());
        cache->update_file_items(2, LUMI_VEX_DATA_TYPE_TAGS, false, page, calls.items());
        cache->add_file_items(3, LUMI_VEX_DATA_TYPE_FILE_LIST, false, records({R"({"fid":"1"})"}), calls.items());
        cache->remove_file_items(4, LUMI_VEX_DATA_TYPE_FILE_LIST, records({R"({"fid":"1"})"}), calls.removed());
        cache->add_sync_cursor(5, "c", 0, 50, calls.code("stored"), "lumi_vex_sync_info");
        cache->select_sync_cursor(6, calls.cursor(), "lumi_vex_sync_info");
    };
    ask_everything();
    EXPECT_EQ((std::vector<std::string>{"items 1 type=0 flag=0 code=3", "items 2 type=1 flag=0 code=3",
                                        "items 3 type=0 flag=0 code=3", "removed 4 code=3 type=0",
                                        "stored 5 code=3", "cursor 6 code=3 [] 0 0"}),
              calls.taken());

    ASSERT_EQ(0, db_processer_manager_holder().initialize());
    ask_everything();
    EXPECT_EQ((std::vector<std::string>{"items 1 type=0 flag=0 code=1", "items 2 type=1 flag=0 code=7",
                                        "items 3 type=0 flag=0 code=1", "removed 4 code=1 type=0",
                                        "stored 5 code=7", "cursor 6 code=7 [] 0 0"}),
              calls.taken());
}

// The listing, searching and content operations of a general file-list cache
// read nothing in this component: each answers 3 on the database queue.
TEST_F(CacheTest, TheListingOperationsAnswerThree) {
    open_stores();
    std::vector<std::string> told;
    std::mutex mutex;
    auto tell = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        told.push_back(base::messageloop::runs_on(Queue::database) ? line : line + " OFF QUEUE");
    };
    cache->select_file_items(1, "/", 5, 10, FILE_LIST_SORT_BY_DEFAULT, true,
                             [&](long long cookie, int code, int first, int count, FileListSortType, bool flag,
                                 std::vector<Record> rows, int total) {
                                 tell("select " + std::to_string(cookie) + " " + std::to_string(code) + " " +
                                      std::to_string(first) + " " + std::to_string(count) + " " +
                                      (flag ? "1" : "0") + " " + std::to_string(rows.size()) + " " +
                                      std::to_string(total));
                                 return 0;
                             });
    cache->search_file_items(2, "cat", "/", 3, 4,
                             [&](long long cookie, int code, int first, int count, std::vector<Record> rows, bool flag) {
                                 tell("search " + std::to_string(cookie) + " " + std::to_string(code) + " " +
                                      std::to_string(first) + " " + std::to_string(count) + " " +
                                      std::to_string(rows.size()) + " " + (flag ? "1" : "0"));
                                 return 0;
                             });
    cache->select_file_items_by_fid(3, {1, 2}, [&](long long cookie, int code, std::vector<Record> rows) {
        tell("by fid " + std::to_string(cookie) + " " + std::to_string(code) + " " + std::to_string(rows.size()));
        return 0;
    });
    drain_queue(Queue::database);
    EXPECT_EQ((std::vector<std::string>{"select 1 3 5 10 1 0 0", "search 2 3 3 4 0 0", "by fid 3 3 0"}), told);
    Record result = json(R"({"kept":"1"})");
    EXPECT_EQ(3, cache->query_file_exist(json(R"({"fid":"1"})"), result));
    EXPECT_EQ("1", result.get<std::string>("kept"));
    EXPECT_EQ(3, run_on_queue(Queue::database, [&] {
                  return cache->add_file_content_items_db_thread(4, records({R"({"fid":"1"})"}), calls.code("content"));
              }));
    EXPECT_EQ(3, run_on_queue(Queue::database,
                              [&] { return cache->clear_all_file_content_items_db_thread(5, calls.code("content")); }));
    EXPECT_EQ((std::vector<std::string>{"content 4 code=3", "content 5 code=3"}), calls.taken());
}

// initialize refuses a null directory; while the message loop is down a
// step is dropped with its callback, and the caller still hears 0.
TEST(FileListCache, NullDirectoryAndStepsDroppedWithTheQueuesDown) {
    boost::shared_ptr<LumivexFileListCache> cache = boost::make_shared<LumivexFileListCache>();
    LogCapture capture;
    capture.install();
    {
        QueuesRunning queues;
        EXPECT_EQ(7, cache->initialize(nullptr));
        EXPECT_EQ(0, cache->initialize("/tmp/"));
        EXPECT_EQ(0, cache->close());
        drain_queues();
        EXPECT_TRUE(capture.contains("ASSERT FAIL @ src/updater/lumivex_file_list_cache.cpp"));
    }
    std::atomic<int> called(0);
    EXPECT_EQ(0, cache->update_file_items(1, LUMI_VEX_DATA_TYPE_FILE_LIST, false, Record(),
                                          [&](long long, LumiVexDataType, bool, int) {
                                              ++called;
                                              return 0;
                                          }));
    EXPECT_EQ(0, cache->select_sync_cursor(
                     2,
                     [&](long long, int, std::string&, int&, int&) {
                         ++called;
                         return 0;
                     },
                     "lumi_vex_sync_info"));
    EXPECT_EQ(0, called.load());
    // The dropped steps gave their references to the cache back.
    EXPECT_EQ(1, cache.use_count());
}

}  // namespace quendra::drovik::lumivex::test
