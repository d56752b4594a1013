#include "base/processor/processor_manager.h"

#include "base/log.h"
#include "base/processor/base_processor.h"

namespace quendra {
namespace drovik {
namespace base {

ProcessorManager::ProcessorManager() : _last_cookie(0) {}

ProcessorManager::~ProcessorManager() {}

long long ProcessorManager::alloc_cookie() {
    boost::recursive_mutex::scoped_lock lock(_cookie_mutex);
    return ++_last_cookie;
}

BrowserCode ProcessorManager::insert_processor(long long cookie, const boost::shared_ptr<BaseProcessor>& processor,
                                               void* pointer) {
    LVX_CHECK_RETURN(processor, BROWSER_CODE_INVALID_ARGUMENT);
    boost::recursive_mutex::scoped_lock lock(_map_mutex);
    _map_processor.insert(std::make_pair(cookie, ProcessorItem{processor, pointer}));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode ProcessorManager::remove_processor(long long cookie) {
    // The processor may go with its entry: it is released after the lock.
    boost::shared_ptr<BaseProcessor> released;
    {
        boost::recursive_mutex::scoped_lock lock(_map_mutex);
        auto it = _map_processor.find(cookie);
        LVX_CHECK_RETURN(it != _map_processor.end(), BROWSER_CODE_INVALID_ARGUMENT);
        released = it->second.processor;
        _map_processor.erase(it);
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode ProcessorManager::get_callback(long long cookie, void** pointer) {
    LVX_CHECK_RETURN(pointer != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    boost::recursive_mutex::scoped_lock lock(_map_mutex);
    auto it = _map_processor.find(cookie);
    LVX_CHECK_RETURN(it != _map_processor.end(), BROWSER_CODE_INVALID_ARGUMENT);
    *pointer = it->second.pointer;
    return BROWSER_CODE_SUCCESS;
}

void ProcessorManager::clear() {
    std::map<long long, ProcessorItem> released;
    {
        boost::recursive_mutex::scoped_lock lock(_map_mutex);
        for (auto& entry : _map_processor) {
            entry.second.processor->stop();
        }
        released.swap(_map_processor);
    }
    boost::recursive_mutex::scoped_lock lock(_cookie_mutex);
    _last_cookie = 0;
}

}  // namespace base
}  // namespace drovik
}  // namespace quendra
