/*
 * Checks a pool that hands out memory blocks by size class, limits how many of a class are out and
 * caches returned ones for reuse. Giving a block back takes two steps in a fixed order: the holder
 * drops its shared pointer, then unalloc is called with the capacity and takes in blocks of that
 * class that nobody holds. free_unused also takes in such blocks and releases cached ones idle for
 * longer than an interval. Raw pointers are kept just to tell whether the same block came back.
 */
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "base/http/http_memory_pool.h"
#include "base/seams_for_testing.h"
#include "support/log_capture.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {

namespace {

typedef boost::shared_ptr<base::http::HttpMemoryBlock> Block;

unsigned capacity_of(const Block& block) {
    unsigned capacity = 0;
    EXPECT_EQ(0, block->get_capacity(&capacity));
    return capacity;
}

char* begin_of(const Block& block) {
    char* begin = nullptr;
    EXPECT_EQ(0, block->get_begin(&begin));
    return begin;
}

// A block of the pool, let go at once and taken into the cache.
base::http::HttpMemoryBlock* cache_one(base::http::HttpMemoryPool& pool, unsigned size) {
    Block block;
    EXPECT_EQ(0, pool.alloc(size, block));
    base::http::HttpMemoryBlock* raw = block.get();
    // Read while the pointer is still set, because unalloc is told the real capacity and not the
    // requested size: a block asked for with 20000 goes back as 20480.
    unsigned capacity = capacity_of(block);
    block.reset();
    EXPECT_EQ(0, pool.unalloc(capacity));
    return raw;
}

// Members are built in this order and destroyed in reverse, so the clock offset is in place before
// the pool exists and until after it is gone. Advancing it ages cached blocks without sleeping.
class HttpMemoryPoolTest : public ::testing::Test {
protected:
    base::seams::ScopedClockOffset _clock;
    boost::shared_ptr<base::http::HttpMemoryPool> _pool = boost::make_shared<base::http::HttpMemoryPool>();
};

}  // namespace

TEST_F(HttpMemoryPoolTest, SizeClasses) {
    struct Row {
        uint64_t size;
        BrowserCode code;
        unsigned capacity;
    };
    // Classes start at 16384 and go up in steps of 1024: 16385 takes 17 * 1024 = 17408, and 20000
    // takes 20 * 1024 = 20480. An exact multiple such as 1048576 stays as it is.
    const std::vector<Row> rows = {
        {0, BROWSER_CODE_INVALID_ARGUMENT, 0},
        {1, 0, 16384},
        {16383, 0, 16384},
        {16384, 0, 16384},
        {16385, 0, 17408},
        {20000, 0, 20480},
        {1048576, 0, 1048576},
        {4294966273u, BROWSER_CODE_FAILED, 0},  // would round past 32 bits
        {4294967295u, BROWSER_CODE_FAILED, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        Block block;
        EXPECT_EQ(row.code, _pool->alloc(static_cast<unsigned>(row.size), block));
        if (row.code != 0) {
            EXPECT_FALSE(block);
            continue;
        }
        ASSERT_TRUE(block);
        EXPECT_EQ(row.capacity, capacity_of(block));
        unsigned size = 1;
        EXPECT_EQ(0, block->get_size(&size));
        EXPECT_EQ(0u, size);
    }
    // The largest class that fits is named, never allocated here.
    EXPECT_EQ(4294966272u, base::http::HttpMemoryPool::class_size(4294966272u));
    // Rounding this up would give 4294967296, which no longer fits in 32 bits; 0 stands for no
    // class, and alloc answers the same size with BROWSER_CODE_FAILED.
    EXPECT_EQ(0u, base::http::HttpMemoryPool::class_size(4294966273u));
}

TEST_F(HttpMemoryPoolTest, CacheHandsOutTheSmallestBlockUpToThreeTimesTheClass) {
    base::http::HttpMemoryBlock* big = cache_one(*_pool, 65536);

    Block miss;
    ASSERT_EQ(0, _pool->alloc(20000, miss));  // class 20480: 65536 is over 61440
    EXPECT_NE(big, miss.get());
    EXPECT_EQ(20480u, capacity_of(miss));

    Block hit;
    ASSERT_EQ(0, _pool->alloc(30000, hit));  // class 30720: 65536 is within 92160
    EXPECT_EQ(big, hit.get());
    EXPECT_EQ(65536u, capacity_of(hit));

    hit.reset();
    miss.reset();
    ASSERT_EQ(0, _pool->unalloc(65536));
    ASSERT_EQ(0, _pool->unalloc(20480));
    Block smallest;
    ASSERT_EQ(0, _pool->alloc(1, smallest));
    EXPECT_EQ(20480u, capacity_of(smallest));
}

TEST_F(HttpMemoryPoolTest, ReusedBlockComesBackEmpty) {
    Block block;
    ASSERT_EQ(0, _pool->alloc(100, block));
    char* begin = begin_of(block);
    std::memcpy(begin, "payload", 7);
    ASSERT_EQ(0, block->set_last(begin + 7));
    ASSERT_EQ(0, block->set_first(begin + 3));
    base::http::HttpMemoryBlock* raw = block.get();
    // This resets the shared pointer and not the block: the block's own reset() is not called
    // here, so the empty range found below is the pool's doing.
    block.reset();
    ASSERT_EQ(0, _pool->unalloc(16384));

    ASSERT_EQ(0, _pool->alloc(200, block));
    ASSERT_EQ(raw, block.get());
    char* first = nullptr;
    unsigned size = 1;
    EXPECT_EQ(0, block->get_first(&first));
    EXPECT_EQ(0, block->get_size(&size));
    EXPECT_EQ(begin, first);
    EXPECT_EQ(0u, size);
}

TEST_F(HttpMemoryPoolTest, UnallocTakesBackOnlyBlocksNobodyHolds) {
    Block held;
    ASSERT_EQ(0, _pool->alloc(1, held));
    base::http::HttpMemoryBlock* raw = held.get();
    // Returns 0 although the one block of the class is still held: finding nothing to take back is
    // no error.
    EXPECT_EQ(0, _pool->unalloc(16384));

    Block other;
    ASSERT_EQ(0, _pool->alloc(1, other));
    EXPECT_NE(raw, other.get());  // still out: not in the cache

    held.reset();
    other.reset();
    EXPECT_EQ(0, _pool->unalloc(16384));
    Block again;
    ASSERT_EQ(0, _pool->alloc(1, again));
    EXPECT_EQ(raw, again.get());
}

TEST_F(HttpMemoryPoolTest, TwentyFirstCachedBlockEvictsTheSmallest) {
    Block smallest_block;
    ASSERT_EQ(0, _pool->alloc(1, smallest_block));
    // A weak pointer does not count as a holder, so the pool can take the block back, and
    // expired() later tells that it was destroyed.
    boost::weak_ptr<base::http::HttpMemoryBlock> smallest = smallest_block;
    smallest_block.reset();
    ASSERT_EQ(0, _pool->unalloc(16384));

    std::vector<Block> large(19);
    for (Block& block : large) {
        ASSERT_EQ(0, _pool->alloc(65536, block));
    }
    large.clear();
    ASSERT_EQ(0, _pool->unalloc(65536));  // the cache now holds 20

    Block middle;
    ASSERT_EQ(0, _pool->alloc(20000, middle));  // class 20480: no 65536 block is handed out for it
    base::http::HttpMemoryBlock* raw_middle = middle.get();
    middle.reset();
    ASSERT_EQ(0, _pool->unalloc(20480));  // the 21st

    EXPECT_TRUE(smallest.expired());
    Block next;
    ASSERT_EQ(0, _pool->alloc(1, next));
    // Class 16384 accepts blocks up to 49152, so a surviving 16384 block would have been handed
    // out here as the smaller one; the 65536 blocks are too large to qualify.
    EXPECT_EQ(raw_middle, next.get());
}

TEST_F(HttpMemoryPoolTest, AtMost2048BlocksOfOneClassAreOut) {
    std::vector<Block> out(2048);
    for (Block& block : out) {
        ASSERT_EQ(0, _pool->alloc(1, block));
    }
    Block refused;
    EXPECT_EQ(BROWSER_CODE_FAILED, _pool->alloc(1, refused));
    EXPECT_FALSE(refused);

    Block other_class;
    EXPECT_EQ(0, _pool->alloc(16385, other_class));

    out.back().reset();
    ASSERT_EQ(0, _pool->unalloc(16384));
    EXPECT_EQ(0, _pool->alloc(1, refused));
}

TEST_F(HttpMemoryPoolTest, SweepReleasesWhatStayedUnusedForTheInterval) {
    // Sizes far enough apart that no block is handed out again for another.
    Block held;
    ASSERT_EQ(0, _pool->alloc(50000, held));  // 50176, out the whole time
    cache_one(*_pool, 200000);                // 200704, cached 40 s before the sweep
    _clock.advance(std::chrono::seconds(30));
    cache_one(*_pool, 20000);  // 20480, cached 10 s before the sweep
    Block let_go;
    ASSERT_EQ(0, _pool->alloc(40000, let_go));
    let_go.reset();  // 40960, let go without unalloc: the sweep takes it in
    _clock.advance(std::chrono::seconds(10));

    // At 40 s the 200704 block has been idle longer than 30000 ms and goes, the 20480 block has
    // been idle for 10 s and stays, and the 40960 block starts ageing just now, when the sweep
    // finds it. The held 50176 bytes appear in neither sum.
    uint64_t freed = 0, kept = 0;
    ASSERT_EQ(0, _pool->free_unused(30000, &freed, &kept));
    EXPECT_EQ(200704u, freed);
    EXPECT_EQ(20480u + 40960u, kept);

    // Held still: a sweep after everything else aged leaves it out.
    _clock.advance(std::chrono::seconds(31));
    // Both cached blocks are now over the interval: 41 s for 20480, 31 s for 40960.
    ASSERT_EQ(0, _pool->free_unused(30000, &freed, &kept));
    EXPECT_EQ(20480u + 40960u, freed);
    EXPECT_EQ(0u, kept);

    held.reset();
    // Time spent in use does not count as idle: the block enters the cache in this sweep and so is
    // kept.
    ASSERT_EQ(0, _pool->free_unused(30000, &freed, &kept));
    EXPECT_EQ(0u, freed);
    EXPECT_EQ(50176u, kept);

    EXPECT_EQ(BROWSER_CODE_INVALID_ARGUMENT, _pool->free_unused(0, &freed, &kept));
    EXPECT_EQ(BROWSER_CODE_INVALID_ARGUMENT, _pool->free_unused(30000, nullptr, &kept));
    EXPECT_EQ(BROWSER_CODE_INVALID_ARGUMENT, _pool->free_unused(30000, &freed, nullptr));
}

TEST_F(HttpMemoryPoolTest, RetryingAllocWaitsForABlockToComeBack) {
    Block none;
    EXPECT_EQ(BROWSER_CODE_INVALID_ARGUMENT, _pool->alloc_with_retry(0, none));

    std::vector<Block> out(2048);
    for (Block& block : out) {
        ASSERT_EQ(0, _pool->alloc(1, block));
    }
    // The class is full, so the waiting call can succeed only after this thread lets a block go.
    // With waits of 0, 100 and 200 ms, as listed in the next test, 150 ms falls within the third.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        out.back().reset();
        _pool->unalloc(16384);
    });
    Block granted;
    // EXPECT and not ASSERT, since returning early with a joinable thread would end the process
    // through std::terminate.
    EXPECT_EQ(0, _pool->alloc_with_retry(1, granted));
    releaser.join();
    EXPECT_TRUE(granted);
}

TEST_F(HttpMemoryPoolTest, RetryingAllocGivesUpWithCreationFailed) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    std::vector<Block> out(2048);
    for (Block& block : out) {
        ASSERT_EQ(0, _pool->alloc(1, block));
    }
    // Starts non-empty so that the check below proves a failed call clears the caller's pointer.
    Block refused = boost::make_shared<base::http::HttpMemoryBlock>();
    base::seams::ScopedRecordedSleeps sleeps;
    EXPECT_EQ(BROWSER_CODE_CREATE_FAILED, _pool->alloc_with_retry(1, refused));
    EXPECT_FALSE(refused);
    // 50 waits growing by 100 ms up to 500 ms: 23.5 s in all.
    std::vector<int> expected = {0, 100, 200, 300, 400};
    expected.resize(50, 500);
    EXPECT_EQ(expected, sleeps.waits());
    // The line reaches the callback on the worker queue; drained, it is there.
    ASSERT_TRUE(drain_queue(Queue::worker));
    EXPECT_TRUE(capture.contains("HttpMemoryPool::alloc_with_retry gave up"));
}

// Threads allocate, fill, check and let go of blocks while another sweeps;
// a block handed to two holders at once shows as a foreign byte.
TEST_F(HttpMemoryPoolTest, ConcurrentHoldersNeverShareABlock) {
    // A thread holds at most 5 blocks, so no more than 8 * 5 = 40 are held at once, far below the
    // 2048 allowed per class; that is why no refusal is expected.
    const int kThreads = 8;
    const int kRounds = 400;
    std::atomic<bool> stop(false);
    std::atomic<int> overwritten(0);
    std::atomic<int> refused(0);

    std::thread sweeper([&] {
        uint64_t freed = 0, kept = 0;
        while (!stop.load()) {
            // An interval of 1 ms releases blocks soon after they are cached, so the sweep keeps
            // running against alloc and unalloc.
            _pool->free_unused(1, &freed, &kept);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937 random(static_cast<uint32_t>(t + 1));
            std::uniform_int_distribution<unsigned> sizes(1, 70000);
            std::vector<std::pair<Block, unsigned>> held;
            for (int round = 0; round < kRounds; ++round) {
                unsigned size = sizes(random);
                Block block;
                if (_pool->alloc(size, block) != 0) {
                    ++refused;
                    continue;
                }
                char* begin = begin_of(block);
                std::memset(begin, 'a' + t, size);
                block->set_last(begin + size);
                held.emplace_back(std::move(block), size);
                if (held.size() > 4 || round == kRounds - 1) {
                    for (auto& item : held) {
                        const char* data = begin_of(item.first);
                        // Samples every 97th byte of the requested size; the break counts a
                        // damaged block once.
                        for (unsigned i = 0; i < item.second; i += 97) {
                            if (data[i] != 'a' + t) {
                                ++overwritten;
                                break;
                            }
                        }
                        unsigned capacity = capacity_of(item.first);
                        item.first.reset();
                        _pool->unalloc(capacity);
                    }
                    held.clear();
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    stop.store(true);
    sweeper.join();

    EXPECT_EQ(0, overwritten.load());
    EXPECT_EQ(0, refused.load());
    // Everything came back: once aged, a sweep releases it all.
    _clock.advance(std::chrono::seconds(1));
    // kept starts at 1 so that a 0 must have been written. freed is left unchecked, as the sweeper
    // has already released an unknown part.
    uint64_t freed = 0, kept = 1;
    ASSERT_EQ(0, _pool->free_unused(1, &freed, &kept));
    EXPECT_EQ(0u, kept);
}

}  // namespace quendra::drovik::lumivex::test
