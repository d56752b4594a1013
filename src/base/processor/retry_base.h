#ifndef LUMIVEX_BASE_PROCESSOR_RETRY_BASE_H
#define LUMIVEX_BASE_PROCESSOR_RETRY_BASE_H

#include <string>

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {
namespace timer {
class AsyncTimer;
}

// The retry timer and the lazy release of a request processor. A processor
// must be owned by a boost::shared_ptr before it schedules anything.
//
// The retry timer's action holds only a weak reference: a processor whose
// owner lets it go while a retry is pending is freed, and the retry with it.
// The release holds the processor for one second after its final report, so
// an owner may drop its last reference inside the callback. The hold's strong
// reference lives only in the release timer's pending wait, which the
// processor does not own: when the queues stop within that second the wait is
// dropped and the processor with it. Both timers fire on the worker queue.
class RetryBase : private boost::noncopyable, public boost::enable_shared_from_this<RetryBase> {
public:
    RetryBase();
    virtual ~RetryBase();

    // Worker queue: the retry's turn has come.
    virtual void on_again_arrived(int retry_arg, std::string& retry_text) = 0;

    // Schedules a retry after 3 s, then 6 s; 1 once two were scheduled (or the
    // timer refused), 5 without a message loop, 6 when no timer can be made.
    BrowserCode try_again(int retry_arg, std::string retry_text, int http_code, int network_code);
    // Cancels a pending retry and holds the processor for one more second;
    // a call while that second runs does not extend it.
    BrowserCode lazy_release();

    // Worker queue: the retry timer's action.
    void on_timer();

protected:
    // Retries scheduled so far and the codes of the failure that scheduled
    // the last one; the URL builders' request context.
    int _retry_count;
    int _last_http_code;
    int _last_network_code;

private:
    BrowserCode make_worker_timer(boost::shared_ptr<timer::AsyncTimer>& out);

    boost::shared_ptr<timer::AsyncTimer> _retry_timer;
    int _retry_arg;
    std::string _retry_text;
    // Owned by its pending wait, which owns the processor in turn.
    boost::weak_ptr<timer::AsyncTimer> _release_timer;
};

}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
