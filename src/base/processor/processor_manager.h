#ifndef LUMIVEX_BASE_PROCESSOR_PROCESSOR_MANAGER_H
#define LUMIVEX_BASE_PROCESSOR_PROCESSOR_MANAGER_H

#include <map>

#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {

class BaseProcessor;

// A registry of running processors for the client: hands out processor
// cookies and keeps, per cookie, the processor and an opaque pointer of its
// owner's, which it never dereferences or frees. Every operation may be
// called from any thread. The two locks are never held together; clear holds
// the registry lock while it stops each processor, so the order is always
// registry lock, then the engine's locks.
class ProcessorManager {
public:
    struct ProcessorItem {
        boost::shared_ptr<BaseProcessor> processor;
        void* pointer;
    };

    ProcessorManager();
    virtual ~ProcessorManager();

    // 1, 2, ...; never reused until clear.
    long long alloc_cookie();
    // 7 for an empty processor; a cookie already present keeps its entry.
    BrowserCode insert_processor(long long cookie, const boost::shared_ptr<BaseProcessor>& processor, void* pointer);
    // 7 for a cookie that is not registered.
    BrowserCode remove_processor(long long cookie);
    BrowserCode get_callback(long long cookie, void** pointer);
    // Stops every processor (without a report to its owner), forgets them
    // all and starts the cookies from 1 again.
    void clear();

private:
    boost::recursive_mutex _map_mutex;
    std::map<long long, ProcessorItem> _map_processor;
    boost::recursive_mutex _cookie_mutex;
    long long _last_cookie;
};

}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
