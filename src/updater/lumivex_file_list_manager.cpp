/*
 * Decides which data type is synchronised next and starts the diff processor that fetches it.
 * Stored cursors read from the cache fill a map of statuses, and a type without an entry there is
 * not considered. A refresh request invalidates a type in the cache and arms a timer, whose ticks
 * hop to the database queue and look for the first due type. The calls build on each other:
 * initialize makes the timer and clears old state, init_internal_state then opens the cache and
 * reads the cursors, and set_internal_param supplies the login state that refresh_cache asks for.
 */
#include "updater/lumivex_file_list_manager.h"

#include <exception>

#include <boost/bind/bind.hpp>
#include <boost/lexical_cast.hpp>

#include "base/async_timer.h"
#include "base/http/http_engine.h"
#include "base/log.h"
#include "base/message_loop.h"
#include "base/platform_api_mac.h"
#include "updater/lumi_vex_gettags_processor.h"
#include "updater/lumi_vex_vector_diff_processor.h"
#include "updater/lumivex_file_list_cache.h"
#include "updater/lumivex_sync_table_names.h"
#include "weburl/web_url_manager.h"

namespace quendra {
namespace drovik {
namespace lumivex {

namespace messageloop = base::messageloop;
namespace placeholders = boost::placeholders;
using filelist::FileDiffSourceType;
using messageloop::Queue;

namespace {

// Period of the refresh timer in seconds; start_refresh_cache_file_timer multiplies it by 1000, so
// the timer is given 13000 milliseconds.
const int kRefreshSeconds = 13;
// A tag or person list fetched less than a day ago is not fetched again
// until the next start.
const long long kTagsRefetchSeconds = 86400;

}  // namespace

std::atomic<long long> LumivexFileListManager::_cookie(0);

// Sets plain fields and nothing more. The set-up calls use shared_from_this, which works only once
// a shared_ptr owns the manager, so they cannot be moved in here.
LumivexFileListManager::LumivexFileListManager()
    : _record_sequence(0),
      _cursor_loaded(false),
      _vector_cursor_cookie(0),
      _source_type(filelist::FILE_DIFF_SOURCE_TYPE_MANUAL),
      _param_ready(false),
      _enable_vector_diff(false),
      _tags_start_index(0),
      _face_start_index(0) {}

LumivexFileListManager::~LumivexFileListManager() {}

// The atomic pre-increment hands two simultaneous callers different numbers. Counting up from 0 or
// 1, it does not yield 0, which leaves 0 free to mean "not asked yet" in _vector_cursor_cookie.
long long LumivexFileListManager::next_cookie() { return ++_cookie; }

BrowserCode LumivexFileListManager::initialize() {
    // Makes a repeated initialize start from nothing: the old timer, cache, processors and
    // statuses go first. For the same reason init_internal_state has to come after this call,
    // since a cache opened earlier is closed here.
    uninitialize();
    _param_ready = false;
    // Counted once per manager and never given back: both serve the process.
    weburlmanager_initialize();
    base::http::g_object_http_engine.initialize();
    boost::shared_ptr<messageloop::MessageLoopManager> loop = messageloop::message_loop_manager();
    LVX_CHECK_RETURN(loop, BROWSER_CODE_NOT_INITIALIZED);
    boost::shared_ptr<boost::asio::io_context> worker = loop->get_worker_ios();
    LVX_CHECK_RETURN(worker, BROWSER_CODE_NOT_INITIALIZED);
    boost::shared_ptr<base::timer::AsyncTimer> timer;
    try {
        // An exception leaves the pointer empty, so the check below the handler turns it into
        // BROWSER_CODE_CREATE_FAILED instead of letting it reach the caller.
        timer.reset(new base::timer::AsyncTimer(worker));
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListManager::initialize timer exception[%s]", e.what());
    }
    LVX_CHECK_RETURN(timer, BROWSER_CODE_CREATE_FAILED);
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        _refresh_timer = timer;
    }
    // Comes after the last early return, so an initialize that fails leaves no registration
    // behind.
    base::NotifyCenter::register_event(base::NOTIFY_EVENT_ACTION_ARRIVED, shared_from_this());
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListManager::uninitialize() {
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        if (_refresh_timer) {
            _refresh_timer->cancel();
            // The timer's action holds a shared_ptr to this manager, and the manager holds the
            // timer. Dropping the timer here gives up the manager's side of that circle.
            _refresh_timer.reset();
        }
    }
    _param_ready = false;
    base::NotifyCenter::unregister(base::NOTIFY_EVENT_ACTION_ARRIVED, shared_from_this());
    return clear_internal_state();
}

BrowserCode LumivexFileListManager::clear_internal_state() {
    {
        // This block ends before _remove_mutex is taken, which keeps the two mutexes from being
        // held together.
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        _tags_start_index = 0;
        _face_start_index = 0;
        if (_cache) {
            _cache->close();
            _cache.reset();
        }
        for (auto& entry : _diff_status) {
            if (entry.second.processor) {
                // Stopped before it is released, because other holders of the shared_ptr could
                // keep the processor alive after the reset.
                entry.second.processor->stop();
                entry.second.processor.reset();
            }
        }
        // The timer is cancelled but kept, so after a clear on its own
        // start_refresh_cache_file_timer can arm it again. Coming from uninitialize the pointer is
        // already empty, and a new timer needs initialize.
        if (_refresh_timer) {
            _refresh_timer->cancel();
        }
        _cursor_records.clear();
        _diff_status.clear();
    }
    std::lock_guard<std::recursive_mutex> lock(_remove_mutex);
    _remove_files.clear();
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListManager::init_internal_state(const std::string& dir) {
    internal_log(LOG_CLASS_DEBUG, "LumivexFileListManager::init_internal_state");
    LVX_CHECK_RETURN(!dir.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    boost::shared_ptr<LumivexFileListCache> cache;
    try {
        cache.reset(new LumivexFileListCache());
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListManager::init_internal_state exception[%s]", e.what());
    }
    LVX_CHECK_RETURN(cache, BROWSER_CODE_CREATE_FAILED);
    const BrowserCode initialized = cache->initialize(dir.c_str());
    LVX_CHECK_RETURN(initialized == BROWSER_CODE_SUCCESS, initialized);
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        _cache = cache;
        // Gives the file list a status with the default cursor "null" even if its stored cursor
        // cannot be read, so it can still be synchronised. The other types get an entry only
        // through their cursor answers. An existing entry is left as it is.
        _diff_status.emplace(LUMI_VEX_DATA_TYPE_FILE_LIST, DiffStatus());
    }
    // Has to be cleared before the reads are asked for: their answers arrive on the database queue
    // and set it to true, and clearing it afterwards could wipe that out and leave refresh_cache
    // refusing.
    _cursor_loaded = false;
    // The reads below all carry the cookie 1, and the next call of next_cookie gives 2, so later
    // requests are told apart from them.
    _cookie = 1;
    const struct {
        LumiVexDataType type;
        const char* table;
    } stored[] = {
        {LUMI_VEX_DATA_TYPE_FILE_LIST, LUMIVEX_DIFF_TABLENAME},
        {LUMI_VEX_DATA_TYPE_TAGS, LUMIVEX_GETTAGS_TABLENAME},
        {LUMI_VEX_DATA_TYPE_FACE_REMARK, LUMIVEX_FACEREMARK_TABLENAME},
    };
    for (const auto& s : stored) {
        // The type is bound by value as the last argument, which is how one handler serves the
        // three tables after this loop is gone. A refused read ends the loop with its code, while
        // reads already accepted may still answer.
        const BrowserCode code = cache->select_sync_cursor(
            1,
            boost::bind(&LumivexFileListManager::on_file_cache_cursor_query_return, shared_from_this(),
                        placeholders::_1, placeholders::_2, placeholders::_3, placeholders::_4, placeholders::_5,
                        s.type),
            s.table);
        LVX_CHECK_RETURN(code == BROWSER_CODE_SUCCESS, code);
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListManager::on_file_cache_cursor_query_return(long long cookie, int code, std::string& cursor,
                                                                      int& count, int& cycle, LumiVexDataType type) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    // Set before the code is examined, so a failed read also opens refresh_cache. The type then
    // keeps the status it has, or has none.
    _cursor_loaded = true;
    if (code != BROWSER_CODE_SUCCESS) {
        internal_log(LOG_CLASS_ERROR, "on_file_cache_cursor_query_return cookie = %lld error=%d", cookie, code);
        return BROWSER_CODE_SUCCESS;
    }
    if (type == LUMI_VEX_DATA_TYPE_TAGS || type == LUMI_VEX_DATA_TYPE_FACE_REMARK) {
        // For these two types the stored cursor is a time and not a position in a list, so it
        // decides whether the type gets a status at all.
        add_lumi_vex_tags_diff(cursor, type);
    } else {
        set_list_sync_info(type, cursor, count, cycle);
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListManager::add_lumi_vex_tags_diff(const std::string& cursor, LumiVexDataType type) {
    if (type != LUMI_VEX_DATA_TYPE_TAGS && type != LUMI_VEX_DATA_TYPE_FACE_REMARK) {
        return BROWSER_CODE_FAILED;
    }
    // Tags and persons keep the time of their last completed fetch.
    long long fetched = 0;
    // An empty or unreadable time counts as 0, which makes the type due.
    if (!cursor.empty()) {
        try {
            fetched = boost::lexical_cast<long long>(cursor);
        } catch (const boost::bad_lexical_cast&) {
            internal_log(LOG_CLASS_ERROR, "add_lumi_vex_tags_diff cursor=%s", cursor.c_str());
            fetched = 0;
        }
    }
    // Being fetched recently is reported as a failure, but the effect is simply that no status is
    // added and the refresh step passes the type by. With a current time of 1000000, a stored
    // 913600 gives 86400 and is still recent; 913599 gives 86401 and is due.
    if (base::platform::get_current_time() - fetched <= kTagsRefetchSeconds) {
        return BROWSER_CODE_FAILED;
    }
    DiffStatus status;
    // Every completed fetch starts the list from the beginning again.
    status.max = 0;
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // emplace does not replace an existing entry, so a status with a running processor is not
    // overwritten.
    _diff_status.emplace(type, status);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListManager::set_list_sync_info(LumiVexDataType type, std::string cursor, int counter,
                                                       int max) {
    boost::shared_ptr<LumivexFileListCache> cache;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        // Creates the entry if the type has none, which is how the vector type joins the refresh.
        // Only cursor, counter and max are overwritten; a running processor and its cookie stay.
        DiffStatus& status = _diff_status[type];
        status.cursor = cursor;
        status.counter = counter;
        status.max = max;
        cache = _cache;
    }
    LVX_CHECK_RETURN(cache, BROWSER_CODE_NOT_INITIALIZED);
    // Called on a local copy of the pointer with _mutex released, so the other queues are not held
    // up by the cache.
    const BrowserCode code = cache->invalid_cache(type);
    LVX_CHECK_RETURN(code == BROWSER_CODE_SUCCESS, code);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListManager::set_common_param(const std::string& json) {
    boost::shared_ptr<weburl::WebUrlManager> manager = get_weburlmanager();
    LVX_CHECK_RETURN(manager, BROWSER_CODE_NOT_INITIALIZED);
    manager->set_common_param(json.c_str());
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListManager::set_internal_param(const std::string& json) {
    boost::shared_ptr<weburl::WebUrlManager> manager = get_weburlmanager();
    LVX_CHECK_RETURN(manager, BROWSER_CODE_NOT_INITIALIZED);
    _param_ready = true;
    manager->init_internal_state(json);
    _enable_vector_diff = manager->is_enable_vector_diff();
    if (!_enable_vector_diff) {
        return BROWSER_CODE_SUCCESS;
    }
    boost::shared_ptr<LumivexFileListCache> cache;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        cache = _cache;
    }
    // Returns before _vector_cursor_cookie is claimed, so a later call made once the cache exists
    // can still read the vector cursor.
    if (!cache) {
        return BROWSER_CODE_SUCCESS;
    }
    const long long cookie = next_cookie();
    long long unasked = 0;
    // Asked once per manager, also when two login states arrive at once.
    if (!_vector_cursor_cookie.compare_exchange_strong(unasked, cookie)) {
        return BROWSER_CODE_SUCCESS;
    }
    cache->select_sync_cursor(cookie,
                              boost::bind(&LumivexFileListManager::on_file_cache_cursor_query_return,
                                          shared_from_this(), placeholders::_1, placeholders::_2, placeholders::_3,
                                          placeholders::_4, placeholders::_5, LUMI_VEX_DATA_TYPE_VECTOR),
                              LUMIVEX_VECTOR_DIFF_TABLENAME);
    return BROWSER_CODE_SUCCESS;
}

// Starts no processor itself: it invalidates the type and arms the timer, and a later tick does
// the work.
BrowserCode LumivexFileListManager::refresh_cache(LumiVexDataType type, FileDiffSourceType source) {
    internal_log(LOG_CLASS_DEBUG, "LumivexFileListManager::refresh_cache");
    if (!_cursor_loaded) {
        internal_log(LOG_CLASS_DEBUG, "LumivexFileListManager::refresh_cache refused: stored cursors not loaded yet");
        return BROWSER_CODE_CURSOR_NOT_READY;
    }
    boost::shared_ptr<LumivexFileListCache> cache;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        cache = _cache;
    }
    LVX_CHECK_RETURN(cache, BROWSER_CODE_NOT_INITIALIZED);
    if (!_param_ready) {
        internal_log(LOG_CLASS_DEBUG, "LumivexFileListManager::refresh_cache refused: no login state");
        return BROWSER_CODE_NOT_INITIALIZED;
    }
    const BrowserCode code = cache->invalid_cache(type);
    LVX_CHECK_RETURN(code == BROWSER_CODE_SUCCESS, code);
    start_refresh_cache_file_timer(kRefreshSeconds);
    // One value for the whole manager: the latest request wins, and start_data_diff reads it when
    // it builds a file-list processor.
    _source_type = source;
    return BROWSER_CODE_SUCCESS;
}

// Runs the refresh step at once instead of waiting for a tick. Success means the type was
// invalidated, not that it was started: if a type is still busy nothing starts, and an earlier due
// type in the map goes first.
BrowserCode LumivexFileListManager::refresh_cache_now(LumiVexDataType type, FileDiffSourceType source) {
    if (!_cursor_loaded) {
        return BROWSER_CODE_CURSOR_NOT_READY;
    }
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    LVX_CHECK_RETURN(_cache, BROWSER_CODE_NOT_INITIALIZED);
    const BrowserCode code = _cache->invalid_cache(type);
    LVX_CHECK_RETURN(code == BROWSER_CODE_SUCCESS, code);
    _source_type = source;
    start_first_due_type();
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListManager::start_refresh_cache_file_timer(int seconds) {
    internal_log(LOG_CLASS_DEBUG, "LumivexFileListManager::start_refresh_cache_file_timer");
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    LVX_CHECK_RETURN(_refresh_timer, BROWSER_CODE_NOT_INITIALIZED);
    // A timer that runs keeps its period on start: the new period needs a
    // fresh arming.
    _refresh_timer->cancel();
    _refresh_timer->start(seconds * 1000, true,
                          boost::bind(&LumivexFileListManager::on_refresh_file_cache_timer, shared_from_this()));
    return BROWSER_CODE_SUCCESS;
}

void LumivexFileListManager::on_refresh_file_cache_timer() {
    // The step moves to the database queue because refresh_step insists on it. The bound
    // shared_ptr keeps the manager alive until the posted task has run.
    messageloop::post_database_task(boost::bind(&LumivexFileListManager::refresh_step, shared_from_this()));
}

void LumivexFileListManager::refresh_step() {
    LVX_CHECK_ON_QUEUE(Queue::database);
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // The cache can be gone by now, since clear_internal_state may run between the post and this
    // step. start_first_due_type uses _cache without testing it, so its callers test it under the
    // same lock.
    if (_cache) {
        start_first_due_type();
    }
}

void LumivexFileListManager::start_first_due_type() {
    // Under _mutex, so that no other queue starts a processor between the
    // test and the start.
    if (any_synchronizing()) {
        return;
    }
    // The map is ordered by the numeric value of the type, so the lowest due type wins. The return
    // after the start keeps it to one type per step.
    for (const auto& entry : _diff_status) {
        const LumiVexDataType type = static_cast<LumiVexDataType>(entry.first);
        if (_cache->need_pre_refresh(type) && !is_synchronizing(type)) {
            start_data_diff(type);
            return;
        }
    }
}

bool LumivexFileListManager::any_synchronizing() {
    for (const auto& entry : _diff_status) {
        if (is_synchronizing(static_cast<LumiVexDataType>(entry.first))) {
            return true;
        }
    }
    return false;
}

bool LumivexFileListManager::is_synchronizing(LumiVexDataType type) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // A type stays busy while one of its pages waits in the records, even after its processor is
    // gone. Otherwise a new request could go out with a cursor whose page is not yet written.
    for (const CursorRecordItem& record : _cursor_records) {
        if (record.type == type) {
            return true;
        }
    }
    auto status = _diff_status.find(type);
    return status != _diff_status.end() && status->second.processor;
}

BrowserCode LumivexFileListManager::start_data_diff(LumiVexDataType type) {
    internal_log(LOG_CLASS_DEBUG, "LumivexFileListManager::start_data_diff type=%d", static_cast<int>(type));
    // Callers may already hold _mutex, and is_synchronizing below locks it again; this works only
    // because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (is_synchronizing(type)) {
        return BROWSER_CODE_FAILED;
    }
    auto found = _diff_status.find(type);
    LVX_CHECK_RETURN(found != _diff_status.end(), BROWSER_CODE_FAILED);
    DiffStatus& status = found->second;
    // A stored cursor can be empty; the request then asks for a full listing, as for a new status.
    if (status.cursor.empty()) {
        status.cursor = "null";
    }
    const base::BaseProcessor::ProcessorCallback completion =
        boost::bind(&LumivexFileListManager::on_file_diff_return, shared_from_this(), placeholders::_1,
                    placeholders::_2, placeholders::_3, type);
    const long long cookie = next_cookie();
    boost::shared_ptr<base::BaseProcessor> processor;
    try {
        switch (type) {
            case LUMI_VEX_DATA_TYPE_FILE_LIST: {
                boost::shared_ptr<filelist::LumiVexDiffProcessor> diff(
                    new filelist::LumiVexDiffProcessor(cookie, completion));
                diff->set_diff_type(static_cast<FileDiffSourceType>(_source_type.load()));
                diff->set_cursor(status.cursor);
                processor = diff;
                break;
            }
            case LUMI_VEX_DATA_TYPE_TAGS:
            case LUMI_VEX_DATA_TYPE_FACE_REMARK: {
                boost::shared_ptr<filelist::LumiVexGetTagsProcessor> tags(
                    new filelist::LumiVexGetTagsProcessor(cookie, completion));
                const bool persons = type == LUMI_VEX_DATA_TYPE_FACE_REMARK;
                if (persons) {
                    tags->set_tag_type(filelist::LumiVexGetTagsProcessor::LUMI_VEX_TAGS_TYPE_PERSON);
                }
                // These types continue by start index, not by cursor. An index of 0 means the
                // first page and leaves the processor's own default; 200, for example, is passed
                // on through set_start.
                const int start = persons ? _face_start_index : _tags_start_index;
                if (start > 0) {
                    tags->set_start(start);
                }
                processor = tags;
                break;
            }
            case LUMI_VEX_DATA_TYPE_VECTOR: {
                boost::shared_ptr<filelist::LumiVexVectorDiffProcessor> vectors(
                    new filelist::LumiVexVectorDiffProcessor(cookie, completion));
                vectors->set_cursor(status.cursor);
                processor = vectors;
                break;
            }
            default:
                return BROWSER_CODE_FAILED;
        }
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListManager::start_data_diff exception[%s]", e.what());
    }
    LVX_CHECK_RETURN(processor, BROWSER_CODE_CREATE_FAILED);
    // is_synchronizing returned false under this same lock, so a processor here would mean that
    // the rule of one per type is broken.
    if (status.processor) {
        LVX_ASSERT_FAIL();
    }
    // Processor and cookie are in place before start, so an answer finds the matching cookie
    // however soon it arrives.
    status.processor = processor;
    status.processor_cookie = cookie;
    // A processor that did not start never reports: left in place it would
    // keep the type synchronising for good.
    if (processor->start() != BROWSER_CODE_SUCCESS) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListManager::start_data_diff start failed type=%d cookie=%lld",
                     static_cast<int>(type), cookie);
        status.processor.reset();
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
