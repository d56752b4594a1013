/*
 * Pins down how an HttpMemoryBlock exposes its storage as four pointers, begin <= first <= last <=
 * end, with the data in [first, last). The tests give a block storage with init_capacity, move
 * first and last, and read the result back through getters that return a code and fill an out
 * pointer. Until storage is given there is nothing to move, so init_capacity comes first wherever
 * data is involved. A refused move must leave the range as it was, which the table of moves checks
 * by comparing snapshots.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "base/http/http_memory_block.h"

namespace quendra::drovik::lumivex::test {

namespace {

struct Range {
    char* begin;
    char* first;
    char* last;
    char* end;
};

// Goes on after a failed getter, as EXPECT does not leave the function; the pointer then keeps the
// null from Range r{} unless the getter wrote to it.
Range range_of(const base::http::HttpMemoryBlock& block) {
    Range r{};
    EXPECT_EQ(0, block.get_begin(&r.begin));
    EXPECT_EQ(0, block.get_first(&r.first));
    EXPECT_EQ(0, block.get_last(&r.last));
    EXPECT_EQ(0, block.get_end(&r.end));
    return r;
}

}  // namespace

TEST(HttpMemoryBlock, NewBlockHasNoStorage) {
    base::http::HttpMemoryBlock block;
    Range r = range_of(block);
    EXPECT_EQ(nullptr, r.begin);
    EXPECT_EQ(nullptr, r.end);
    // Both start at 1 so that a getter which returned 0 without writing its out value would be
    // caught.
    unsigned size = 1, capacity = 1;
    EXPECT_EQ(0, block.get_size(&size));
    EXPECT_EQ(0, block.get_capacity(&capacity));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(0u, capacity);
    EXPECT_EQ(BROWSER_CODE_INVALID_ARGUMENT, block.reset());
    // Without storage no address lies inside the range, so even a valid non-null pointer is
    // refused at both ends.
    char byte = 0;
    EXPECT_EQ(BROWSER_CODE_INVALID_ARGUMENT, block.set_first(&byte));
    EXPECT_EQ(BROWSER_CODE_INVALID_ARGUMENT, block.set_last(&byte));
}

TEST(HttpMemoryBlock, StorageGivesEmptyRangeAtItsStart) {
    base::http::HttpMemoryBlock block;
    ASSERT_EQ(0, block.init_capacity(100));
    Range r = range_of(block);
    ASSERT_NE(nullptr, r.begin);
    EXPECT_EQ(r.begin, r.first);
    EXPECT_EQ(r.begin, r.last);
    EXPECT_EQ(r.begin + 100, r.end);
    unsigned capacity = 0;
    EXPECT_EQ(0, block.get_capacity(&capacity));
    EXPECT_EQ(100u, capacity);

    // Storage given again replaces the first (ASan reports a leak otherwise).
    ASSERT_EQ(0, block.init_capacity(16384));
    EXPECT_EQ(0, block.get_capacity(&capacity));
    EXPECT_EQ(16384u, capacity);
}

TEST(HttpMemoryBlock, NullOutPointersAreRefused) {
    base::http::HttpMemoryBlock block;
    ASSERT_EQ(0, block.init_capacity(16));
    EXPECT_EQ(BROWSER_CODE_INVALID_ARGUMENT, block.get_begin(nullptr));
    EXPECT_EQ(BROWSER_CODE_INVALID_ARGUMENT, block.get_first(nullptr));
    EXPECT_EQ(BROWSER_CODE_INVALID_ARGUMENT, block.get_last(nullptr));
    EXPECT_EQ(BROWSER_CODE_INVALID_ARGUMENT, block.get_end(nullptr));
    EXPECT_EQ(BROWSER_CODE_INVALID_ARGUMENT, block.get_size(nullptr));
    EXPECT_EQ(BROWSER_CODE_INVALID_ARGUMENT, block.get_capacity(nullptr));
}

// Each row moves one end of the data range of a 100-byte block holding
// [10, 50); a refused move changes nothing.
TEST(HttpMemoryBlock, DataRangeMovesOnlyInsideTheStorage) {
    // Lives through the whole table, so foreign stays the address of allocated storage and cannot
    // coincide with a row's own block.
    base::http::HttpMemoryBlock other;
    ASSERT_EQ(0, other.init_capacity(100));
    char* foreign = nullptr;
    ASSERT_EQ(0, other.get_begin(&foreign));

    struct Row {
        const char* name;
        bool move_first;
        long offset;      // from the block's begin
        bool use_foreign; // a pointer into another block
        bool use_null;
        BrowserCode code;
        unsigned size;    // data size afterwards
    };
    // Rows start from 40 bytes of data, 50 - 10. Moving first to 20 leaves 50 - 20 = 30, moving
    // last to 100 leaves 100 - 10 = 90, and a refused row must still show 40. The limits are
    // inclusive: first may equal last, and last may equal end.
    const std::vector<Row> rows = {
        {"first forward inside the data", true, 20, false, false, 0, 30},
        {"first onto last (empty data)", true, 50, false, false, 0, 0},
        {"first back to begin", true, 0, false, false, 0, 50},
        {"first after last", true, 51, false, false, BROWSER_CODE_INVALID_ARGUMENT, 40},
        {"first past end", true, 101, false, false, BROWSER_CODE_INVALID_ARGUMENT, 40},
        {"first before begin", true, -1, false, false, BROWSER_CODE_INVALID_ARGUMENT, 40},
        {"first null", true, 0, false, true, BROWSER_CODE_INVALID_ARGUMENT, 40},
        {"first into another block", true, 0, true, false, BROWSER_CODE_INVALID_ARGUMENT, 40},
        {"last to end", false, 100, false, false, 0, 90},
        {"last onto first", false, 10, false, false, 0, 0},
        {"last before first", false, 9, false, false, BROWSER_CODE_INVALID_ARGUMENT, 40},
        {"last past end", false, 101, false, false, BROWSER_CODE_INVALID_ARGUMENT, 40},
        {"last null", false, 0, false, true, BROWSER_CODE_INVALID_ARGUMENT, 40},
        {"last into another block", false, 60, true, false, BROWSER_CODE_INVALID_ARGUMENT, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto block = boost::make_shared<base::http::HttpMemoryBlock>();
        ASSERT_EQ(0, block->init_capacity(100));
        char* begin = nullptr;
        ASSERT_EQ(0, block->get_begin(&begin));
        // last has to move before first: in a fresh block both stand at begin, and set_first(begin
        // + 10) would be refused as lying after last.
        ASSERT_EQ(0, block->set_last(begin + 50));
        ASSERT_EQ(0, block->set_first(begin + 10));
        Range before = range_of(*block);

        // Pointers outside the storage are formed through integers: they are
        // only compared, never used.
        char* base = row.use_foreign ? foreign : begin;
        char* target = row.use_null ? nullptr
                                    : reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(base) + row.offset);
        BrowserCode code = row.move_first ? block->set_first(target) : block->set_last(target);
        EXPECT_EQ(row.code, code);
        unsigned size = 0;
        ASSERT_EQ(0, block->get_size(&size));
        EXPECT_EQ(row.size, size);
        if (code != 0) {
            Range after = range_of(*block);
            EXPECT_EQ(before.first, after.first);
            EXPECT_EQ(before.last, after.last);
        }
    }
}

TEST(HttpMemoryBlock, ResetEmptiesTheDataAtTheStart) {
    base::http::HttpMemoryBlock block;
    ASSERT_EQ(0, block.init_capacity(64));
    char* begin = nullptr;
    ASSERT_EQ(0, block.get_begin(&begin));
    std::memcpy(begin, "0123456789", 10);
    ASSERT_EQ(0, block.set_last(begin + 10));
    ASSERT_EQ(0, block.set_first(begin + 4));
    ASSERT_EQ(0, block.reset());
    Range r = range_of(block);
    // first goes back from begin + 4 and last from begin + 10, while the storage keeps its address
    // and its 64 bytes.
    EXPECT_EQ(begin, r.first);
    EXPECT_EQ(begin, r.last);
    EXPECT_EQ(begin + 64, r.end);
}

}  // namespace quendra::drovik::lumivex::test
