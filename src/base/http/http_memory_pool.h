#ifndef LUMIVEX_BASE_HTTP_HTTP_MEMORY_POOL_H
#define LUMIVEX_BASE_HTTP_HTTP_MEMORY_POOL_H

#include <cstdint>
#include <map>

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "base/http/http_memory_block.h"
#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

// Hands out HttpMemoryBlock objects in size classes (16 KiB, then 1 KiB
// steps), remembers which are out, takes back those only the pool still
// holds, keeps a small cache of free blocks for reuse and releases cached
// blocks on a periodic sweep.
//
// Used from every curl task thread, from threads that start requests and from
// the network queue (the sweep). Lock order: _used_mutex, then _free_mutex;
// alloc takes them one after the other, never both at once. A block's owner
// count is read under _used_mutex while holders elsewhere may let go of it at
// the same moment: a block seen as still held simply waits for the next call.
class HttpMemoryPool : private boost::noncopyable, public boost::enable_shared_from_this<HttpMemoryPool> {
public:
    struct FreeMemoryBlockItem {
        long long tickcount;  // when the block entered the cache
        boost::shared_ptr<HttpMemoryBlock> block;
    };

    static constexpr unsigned kMinBlockSize = 16384;
    static constexpr unsigned kBlockStep = 1024;
    // Blocks of one class out at a time.
    static constexpr size_t kMaxUsedPerClass = 2048;
    // Cache entries kept by unalloc; the sweep does not apply it.
    static constexpr size_t kMaxCachedBlocks = 20;
    // Tries of alloc_with_retry after the first refusal.
    static constexpr int kAllocRetries = 50;

    HttpMemoryPool();
    virtual ~HttpMemoryPool();

    // The class of a request for size bytes: 16384 up to 16384, else size
    // rounded up to a multiple of 1024; 0 when that does not fit in 32 bits.
    static unsigned class_size(uint64_t size);

    // A block of at least size bytes with an empty data range at the start of
    // its storage: 0; 7 for size 0; 1 when the class does not fit in 32 bits
    // or 2048 blocks of the class are out; 6 when no storage could be had.
    BrowserCode alloc(unsigned size, boost::shared_ptr<HttpMemoryBlock>& block);

    // alloc, with a refusal waited out on the calling thread: up to 50 more
    // tries, waiting min(100 k, 500) ms before try k (23.5 s in all). 0 with a
    // block, 7 for size 0, 6 with the reference empty when every try failed.
    BrowserCode alloc_with_retry(unsigned size, boost::shared_ptr<HttpMemoryBlock>& block);

    // The smallest cached block of at least the class, if it is no more than
    // three times the class: 0 and the block, otherwise 1.
    BrowserCode fetch_from_cache(unsigned class_size, boost::shared_ptr<HttpMemoryBlock>& block);

    // Takes the blocks of that capacity that only the pool still holds into
    // the cache, evicting the smallest (oldest among equals) cached block when
    // it holds 20 or more. Always 0.
    BrowserCode unalloc(unsigned capacity);

    // Takes every block only the pool still holds into the cache, then
    // releases cached blocks older than interval ms. freed and kept receive
    // the capacities released and kept. 7 for an interval below 1 or a null
    // pointer.
    BrowserCode free_unused(int interval_ms, uint64_t* freed, uint64_t* kept);

private:
    typedef std::multimap<unsigned, boost::shared_ptr<HttpMemoryBlock>> UsedMap;
    typedef std::multimap<unsigned, FreeMemoryBlockItem> FreeMap;

    // Called with _used_mutex held; takes _free_mutex.
    void cache_block(UsedMap::iterator it, long long now, bool evict);

    UsedMap _map_used_block;
    boost::recursive_mutex _used_mutex;
    FreeMap _map_free_block;
    boost::recursive_mutex _free_mutex;
};

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
