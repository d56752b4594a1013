#ifndef LUMIVEX_BASE_SAFE_REFCOUNT_OBJECT_H
#define LUMIVEX_BASE_SAFE_REFCOUNT_OBJECT_H

#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "base/log.h"

namespace quendra {
namespace drovik {
namespace base {

// Lock-guarded holder of one long-lived service per process. The first
// initialize creates the object; further ones while it lives only report
// success, so a single uninitialize tears the service down.
template <typename T>
class SafeRefcountObject {
public:
    SafeRefcountObject() : _count(0) {}
    virtual ~SafeRefcountObject() {}

    int initialize() {
        boost::recursive_mutex::scoped_lock lock(_mutex);
        if (_count != 0) {
            return 0;
        }
        if (_object) {
            LVX_ASSERT_FAIL();
            return BROWSER_CODE_NOT_INITIALIZED;
        }
        _object.reset(new T());
        if (!_object) {
            LVX_ASSERT_FAIL();
            return BROWSER_CODE_NOT_INITIALIZED;
        }
        _count = 1;
        int ret = _object->initialize();
        if (ret != 0) {
            internal_log(LOG_CLASS_ERROR, "initialize error=%d", ret);
            _object.reset();
            _count = 0;
            return BROWSER_CODE_NOT_INITIALIZED;
        }
        return 0;
    }

    void uninitialize() {
        boost::shared_ptr<T> taken;
        {
            boost::recursive_mutex::scoped_lock lock(_mutex);
            if (_count <= 0) {
                return;
            }
            --_count;
            if (_count == 0) {
                taken.swap(_object);
            }
        }
        if (taken) {
            taken->uninitialize();
        }
    }

    // The held object, or empty while the service is down.
    boost::shared_ptr<T> get() {
        boost::recursive_mutex::scoped_lock lock(_mutex);
        return _object;
    }

    int count() {
        boost::recursive_mutex::scoped_lock lock(_mutex);
        return _count;
    }

    boost::recursive_mutex& mutex() { return _mutex; }

private:
    boost::recursive_mutex _mutex;
    int _count;
    boost::shared_ptr<T> _object;
};

}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
