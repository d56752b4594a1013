/*
 * Recycles memory blocks between two maps keyed by capacity, one for blocks handed out and one for
 * free blocks. alloc tries the free map before creating a block and files the result as used. The
 * pool learns that a block is free from its owner count: when the used map holds the last
 * reference, unalloc or free_unused moves the block to the free map, where free_unused later
 * releases it by age.
 */
#include "base/http/http_memory_pool.h"

#include <algorithm>
#include <exception>
#include <new>

#include "base/log.h"
#include "base/platform_api_mac.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

HttpMemoryPool::HttpMemoryPool() {}

HttpMemoryPool::~HttpMemoryPool() {}

unsigned HttpMemoryPool::class_size(uint64_t size) {
    if (size <= kMinBlockSize) {
        return kMinBlockSize;
    }
    // 16385 becomes 17408. The sum is done in 64 bits so that a size near UINT32_MAX cannot wrap:
    // 4294967295 rounds to 4294967296 and gives 0.
    uint64_t rounded = (size + kBlockStep - 1) / kBlockStep * kBlockStep;
    return rounded > UINT32_MAX ? 0 : static_cast<unsigned>(rounded);
}

BrowserCode HttpMemoryPool::alloc(unsigned size, boost::shared_ptr<HttpMemoryBlock>& block) {
    LVX_CHECK_RETURN(size != 0, BROWSER_CODE_INVALID_ARGUMENT);
    const unsigned wanted = class_size(size);
    LVX_CHECK_RETURN(wanted != 0, BROWSER_CODE_FAILED);

    boost::shared_ptr<HttpMemoryBlock> candidate;
    if (fetch_from_cache(wanted, candidate) != BROWSER_CODE_SUCCESS) {
        {
            // The lock covers only the count, so other threads are not held up while storage is
            // allocated.
            boost::recursive_mutex::scoped_lock lock(_used_mutex);
            if (_map_used_block.count(wanted) >= kMaxUsedPerClass) {
                return BROWSER_CODE_FAILED;
            }
        }
        try {
            candidate.reset(new HttpMemoryBlock());
        } catch (const std::exception& e) {
            internal_log(LOG_CLASS_ERROR, "HttpMemoryPool::alloc exception(%s) %u bytes", e.what(), wanted);
            candidate.reset();
        }
        if (candidate) {
            // The result needs no check here: a failed init leaves capacity 0, which the test
            // below rejects.
            candidate->init_capacity(wanted);
        }
    }

    unsigned capacity = 0;
    if (!candidate || candidate->get_capacity(&capacity) != BROWSER_CODE_SUCCESS || capacity < size) {
        LVX_ASSERT_FAIL();
        block.reset();
        return BROWSER_CODE_CREATE_FAILED;
    }
    try {
        boost::recursive_mutex::scoped_lock lock(_used_mutex);
        // Filed under the real capacity, not the wanted class: a 16384 request met by a cached
        // 40960 block is listed under 40960, and unalloc needs that number to find it.
        _map_used_block.insert(std::make_pair(capacity, candidate));
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "HttpMemoryPool::alloc exception(%s) %u bytes", e.what(), wanted);
        block.reset();
        return BROWSER_CODE_CREATE_FAILED;
    }
    // Until this copy is made candidate is the second owner, so a sweep on another thread cannot
    // take the block back as unused.
    block = candidate;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpMemoryPool::alloc_with_retry(unsigned size, boost::shared_ptr<HttpMemoryBlock>& block) {
    LVX_CHECK_RETURN(size != 0, BROWSER_CODE_INVALID_ARGUMENT);
    if (alloc(size, block) == BROWSER_CODE_SUCCESS) {
        return BROWSER_CODE_SUCCESS;
    }
    for (int k = 0; k < kAllocRetries; ++k) {
        // The first wait is 0 ms; from k = 5 on each is 500 ms. Other holders may return blocks
        // meanwhile.
        platform::sleep(std::min(100 * k, 500));
        if (alloc(size, block) == BROWSER_CODE_SUCCESS) {
            return BROWSER_CODE_SUCCESS;
        }
    }
    internal_log(LOG_CLASS_ERROR, "HttpMemoryPool::alloc_with_retry gave up, %u bytes", size);
    block.reset();
    return BROWSER_CODE_CREATE_FAILED;
}

BrowserCode HttpMemoryPool::fetch_from_cache(unsigned wanted, boost::shared_ptr<HttpMemoryBlock>& block) {
    boost::recursive_mutex::scoped_lock lock(_free_mutex);
    // Finds the smallest capacity that is large enough; if that one is too large, so are all after
    // it, and one look suffices.
    FreeMap::iterator it = _map_free_block.lower_bound(wanted);
    if (it == _map_free_block.end() || !it->second.block) {
        return BROWSER_CODE_FAILED;
    }
    unsigned capacity = 0;
    if (it->second.block->get_capacity(&capacity) != BROWSER_CODE_SUCCESS || capacity != it->first) {
        LVX_ASSERT_FAIL();
        return BROWSER_CODE_FAILED;
    }
    // A much larger block would be wasted on a small body.
    if (static_cast<uint64_t>(capacity) > 3ull * wanted) {
        return BROWSER_CODE_FAILED;
    }
    // Copied before the erase, which drops the cache's own reference.
    block = it->second.block;
    _map_free_block.erase(it);
    return BROWSER_CODE_SUCCESS;
}

void HttpMemoryPool::cache_block(UsedMap::iterator it, long long now, bool evict) {
    boost::recursive_mutex::scoped_lock lock(_free_mutex);
    if (evict && _map_free_block.size() >= kMaxCachedBlocks) {
        // One entry leaves for the one coming in, so a cache that a sweep grew beyond the limit
        // stops growing here but is not cut back to it.
        _map_free_block.erase(_map_free_block.begin());
    }
    // Emptied on entry, so fetch_from_cache can hand the block out as it is.
    it->second->reset();
    FreeMemoryBlockItem item;
    item.tickcount = now;
    item.block = it->second;
    _map_free_block.insert(std::make_pair(it->first, item));
}

BrowserCode HttpMemoryPool::unalloc(unsigned capacity) {
    try {
        boost::recursive_mutex::scoped_lock lock(_used_mutex);
        std::pair<UsedMap::iterator, UsedMap::iterator> range = _map_used_block.equal_range(capacity);
        for (UsedMap::iterator it = range.first; it != range.second;) {
            // One owner means the used map alone. A caller must drop its own pointer before
            // calling unalloc, or its block is passed over.
            if (it->second.use_count() == 1) {
                cache_block(it, platform::get_tick_count(), true);
                // The entry is erased only after the block is in the cache, so an exception from
                // the insertion leaves it listed as used.
                it = _map_used_block.erase(it);
            } else {
                ++it;
            }
        }
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "HttpMemoryPool::unalloc exception(%s)", e.what());
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpMemoryPool::free_unused(int interval_ms, uint64_t* freed, uint64_t* kept) {
    LVX_CHECK_RETURN(interval_ms >= 1 && freed != nullptr && kept != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    uint64_t freed_bytes = 0;
    uint64_t kept_bytes = 0;
    try {
        boost::recursive_mutex::scoped_lock lock(_used_mutex);
        long long now = platform::get_tick_count();
        for (UsedMap::iterator it = _map_used_block.begin(); it != _map_used_block.end();) {
            if (it->second.use_count() == 1) {
                cache_block(it, now, false);
                it = _map_used_block.erase(it);
            } else {
                ++it;
            }
        }
        now = platform::get_tick_count();
        // Taken while _used_mutex is still held, in the same order as in cache_block.
        boost::recursive_mutex::scoped_lock free_lock(_free_mutex);
        for (FreeMap::iterator it = _map_free_block.begin(); it != _map_free_block.end();) {
            // With an interval of 3000, a block cached at 5000 is kept at 7999 and released at
            // 8000.
            if (it->second.tickcount + interval_ms <= now) {
                freed_bytes += it->first;
                it = _map_free_block.erase(it);
            } else {
                kept_bytes += it->first;
                ++it;
            }
        }
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "HttpMemoryPool::free_unused exception(%s)", e.what());
    }
    *freed = freed_bytes;
    *kept = kept_bytes;
    return BROWSER_CODE_SUCCESS;
}

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra
