/*
 * Takes the pages that a sync fetches for a data type, hands them to the cache and moves the sync
 * cursor on only after the writes have come back. Each answer is posted to the logic queue and
 * becomes a record in _cursor_records holding the cookie of its write. The cache's callback on the
 * database queue then resumes a transfer in blocks or posts the result back, and the newest record
 * with no open cookie supplies the cursor. _mutex guards the records and the status per type,
 * _remove_mutex the pending deletions. A failed fetch or write drops the records of its type.
 */
#include <exception>
#include <string>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include "base/log.h"
#include "base/message_loop.h"
#include "base/platform_api_mac.h"
#include "base/processor/base_processor.h"
#include "base/util.h"
#include "updater/lumivex_file_list_cache.h"
#include "updater/lumivex_file_list_manager.h"
#include "updater/lumivex_sync_table_names.h"
#include "weburl/web_url_manager.h"

namespace quendra {
namespace drovik {
namespace lumivex {

namespace messageloop = base::messageloop;
namespace placeholders = boost::placeholders;
using boost::property_tree::ptree;
using filelist::FileDiffSourceType;
using messageloop::Queue;

namespace {

// Ten minutes. The refresh timer gets this period after a failed fetch, after a refused write, and
// when a finished sync finds no type due.
const int kBackOffSeconds = 600;
// What the settings step and the deletions answer for an exception.
const BrowserCode kExceptionCode = static_cast<BrowserCode>(2);

// Server answers after which the refresh timer keeps its period.
bool keeps_timer_period(int code) { return code == -1 || code == 20 || code == 121; }

// The stores refused the write (not open, or closing): fetching again every
// 13 s would only be refused again.
bool is_refusal(int code) { return code == BROWSER_CODE_FAILED || code == BROWSER_CODE_INVALID_ARGUMENT; }

// A type outside the four cases gives null, and check_cursor_persist then writes no cursor row for
// it.
const char* cursor_table(LumiVexDataType type) {
    switch (type) {
        case LUMI_VEX_DATA_TYPE_FILE_LIST:
            return LUMIVEX_DIFF_TABLENAME;
        case LUMI_VEX_DATA_TYPE_TAGS:
            return LUMIVEX_GETTAGS_TABLENAME;
        case LUMI_VEX_DATA_TYPE_FACE_REMARK:
            return LUMIVEX_FACEREMARK_TABLENAME;
        case LUMI_VEX_DATA_TYPE_VECTOR:
            return LUMIVEX_VECTOR_DIFF_TABLENAME;
    }
    return nullptr;
}

// These two types page by start_index, and their row holds the time of the completed fetch instead
// of a cursor.
bool is_list_type(LumiVexDataType type) {
    return type == LUMI_VEX_DATA_TYPE_TAGS || type == LUMI_VEX_DATA_TYPE_FACE_REMARK;
}

}  // namespace

// Only passes the answer on to the logic queue. The result is success even when posting throws, so
// the caller learns nothing of a failure here; it is in the log.
BrowserCode LumivexFileListManager::on_file_diff_return(long long cookie, int code, const ptree& result,
                                                        LumiVexDataType type) {
    try {
        // One copy of the page, shared by the queued task: a property tree
        // has no move, so a bound tree is copied whole with every copy of
        // the task on its way to the queue.
        const boost::shared_ptr<const ptree> page = boost::make_shared<const ptree>(result);
        const boost::shared_ptr<LumivexFileListManager> self = shared_from_this();
        // The captured self keeps the manager alive until the task has run, and the cookie travels
        // along so that the task can tell whether the answer still belongs to the current fetch.
        messageloop::post_logic_task([self, cookie, code, page, type] {
            self->process_file_diff_return_logic_thread(cookie, code, page, type);
        });
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListManager::on_file_diff_return exception[%s]", e.what());
    }
    return BROWSER_CODE_SUCCESS;
}

// Gives up whatever is in flight for one type. With the processor gone, late answers fail the
// cookie check in process_file_diff_return_logic_thread, and with the records gone, late write
// results find no match and are ignored. It takes no lock itself: the callers in this file already
// hold _mutex.
void LumivexFileListManager::abandon_transfer(LumiVexDataType type) {
    auto status = _diff_status.find(type);
    if (status != _diff_status.end() && status->second.processor) {
        status->second.processor->stop();
        status->second.processor.reset();
    }
    // All records of the type go, including those whose writes are still open, so none of them can
    // move the cursor later.
    for (auto it = _cursor_records.begin(); it != _cursor_records.end();) {
        it = it->type == type ? _cursor_records.erase(it) : it + 1;
    }
}

BrowserCode LumivexFileListManager::process_file_diff_return_logic_thread(
    long long cookie, int code, const boost::shared_ptr<const ptree>& page, LumiVexDataType type) {
    LVX_CHECK_ON_QUEUE(Queue::logic);
    const ptree& result = *page;
    // The mutex has to be recursive: check_cursor_persist, called further down, locks it again on
    // this same thread.
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    auto found = _diff_status.find(type);
    // An answer counts only while its own fetch is the current one. If a fetch with cookie 7 was
    // replaced by one with cookie 9, the late answer for 7 ends here and changes neither the
    // records nor the timer.
    if (found == _diff_status.end() || !found->second.processor || found->second.processor_cookie != cookie) {
        internal_log(LOG_CLASS_DEBUG,
                     "LumivexFileListManager::process_file_diff_return_logic_thread stale answer ignored, "
                     "cookie=%lld type=%d",
                     cookie, static_cast<int>(type));
        return BROWSER_CODE_SUCCESS;
    }
    DiffStatus& status = found->second;
    if (code != BROWSER_CODE_SUCCESS) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListManager::on_file_diff_return local error=%d, cookie=%lld", code,
                     cookie);
        // For example, code 20 leaves the timer as it is, while code 5 sets it to 600 seconds. The
        // cache is invalidated and the transfer dropped in both cases.
        if (!keeps_timer_period(code)) {
            start_refresh_cache_file_timer(kBackOffSeconds);
        }
        if (_cache) {
            _cache->invalid_cache(type);
        }
        // A failed block ends its transfer: nothing of it is kept, and the
        // type syncs again from the stored cursor.
        abandon_transfer(type);
        return BROWSER_CODE_SUCCESS;
    }

    // Both are declared outside the try block because the handler needs them: if reading fails
    // halfway, it still sees the values that were read before the exception.
    bool sub_chunked = false;
    std::string date;
    try {
        date = result.get<std::string>("http_engine_date", "");
        const int source = result.get<int>("diffsourcetype", filelist::FILE_DIFF_SOURCE_TYPE_MANUAL);
        sub_chunked = result.get<bool>("sub_chunked", false);
        const bool has_more = result.get<bool>("hasmore", false);
        // An answer without a cursor leaves the position where it was: an
        // empty one would start a full listing again.
        std::string cursor = result.get<std::string>("cursor", "");
        if (cursor.empty()) {
            cursor = status.cursor;
        }
        // The last page of a list carries no start: the next fetch begins at 0.
        const int start_index = has_more && is_list_type(type) ? result.get<int>("start_index", 0) : 0;
        LVX_CHECK_RETURN(_cache, BROWSER_CODE_NOT_INITIALIZED);

        CursorRecordItem record;
        record.has_more = has_more;
        record.need_count = true;
        record.tick = base::platform::get_tick_count();
        // The number grows with each page, so the record with the highest one is the latest
        // position, whatever order the writes finish in.
        record.sequence = ++_record_sequence;
        record.cursor = cursor;
        record.source_type = static_cast<FileDiffSourceType>(source);
        record.type = type;
        record.start_index = start_index;
        const long long write_cookie = next_cookie();
        record.cookies.insert(write_cookie);
        // The record goes in before the write is handed over, because the callback recognises its
        // write by looking for this cookie among the records.
        _cursor_records.push_back(record);
        _cache->update_file_items(write_cookie, type, sub_chunked, page,
                                  boost::bind(&LumivexFileListManager::on_file_cache_add_return, shared_from_this(),
                                              placeholders::_1, placeholders::_2, placeholders::_3,
                                              placeholders::_4));
        // The record just added still has an open cookie and cannot be chosen here. This call only
        // settles an earlier page of the type whose write is already done.
        check_cursor_persist(record.source_type, type);

        if (!has_more) {
            internal_log(LOG_CLASS_DEBUG, "LumivexFileListManager::process_file_diff_return_logic_thread diff complete");
            bool any_due = false;
            for (const auto& entry : _diff_status) {
                // The call stands to the left of the || so that it is made for every type; the
                // other way round, the first due type would skip the rest.
                any_due = _cache->need_pre_refresh(static_cast<LumiVexDataType>(entry.first)) || any_due;
            }
            if (!any_due) {
                start_refresh_cache_file_timer(kBackOffSeconds);
            }
            cache_file_list_full_sync_complete_persist(type, true);
        }
        // While blocks are still to come the processor must stay, since on_file_cache_add_return
        // resumes the transfer through it. After the last block it is released, and a second
        // answer with the same cookie is then stale.
        if (!sub_chunked) {
            update_timestamp(date);
            status.processor.reset();
        }
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListManager::process_file_diff_return_logic_thread exception[%s]",
                     e.what());
        // An answer that cannot be read is a failed one: a framed transfer
        // must not wait for a resume that never comes.
        if (!sub_chunked) {
            update_timestamp(date);
        }
        if (_cache) {
            _cache->invalid_cache(type);
        }
        // Also drops the record if it had already been added, so a write that was started before
        // the exception cannot advance the cursor.
        abandon_transfer(type);
    }
    return BROWSER_CODE_SUCCESS;
}

// Runs on the database queue when the cache reports a write. A last block or a failure goes on to
// the logic queue, where the records are settled; a stored middle block only lets the transfer
// continue.
BrowserCode LumivexFileListManager::on_file_cache_add_return(long long cookie, LumiVexDataType type,
                                                             bool sub_chunked, int code) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    if (code != BROWSER_CODE_SUCCESS) {
        internal_log(LOG_CLASS_ERROR, "on_file_cache_add_return cookie = %lld error=%d", cookie, code);
    }
    if (!sub_chunked || code != BROWSER_CODE_SUCCESS) {
        return process_file_cache_operate_return(cookie, code);
    }
    // The next block is delivered only once this one is written. Its record
    // keeps its cookie: it goes when the transfer's last block is stored.
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // The cookie is missing when the transfer was given up while the write was running. Without
    // this check, an old write could resume a newer transfer of the same type.
    bool pending = false;
    for (const CursorRecordItem& record : _cursor_records) {
        pending = pending || record.cookies.count(cookie) != 0;
    }
    auto status = _diff_status.find(type);
    if (pending && status != _diff_status.end() && status->second.processor) {
        status->second.processor->sub_chunked_resume();
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListManager::process_file_cache_operate_return(long long cookie, int code) {
    messageloop::post_logic_task(boost::bind(&LumivexFileListManager::process_file_cache_operate_logic_thread,
                                             shared_from_this(), cookie, code));
    return BROWSER_CODE_SUCCESS;
}

// Settles one finished write on the logic queue. Success may move the cursor; a failure ends the
// transfer, followed by a new fetch at once or, for a refusal, by the long timer period.
BrowserCode LumivexFileListManager::process_file_cache_operate_logic_thread(long long cookie, int code) {
    LVX_CHECK_ON_QUEUE(Queue::logic);
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // Placeholders only: both are overwritten when the cookie is found, and the function returns
    // before using them when it is not.
    FileDiffSourceType source = filelist::FILE_DIFF_SOURCE_TYPE_MANUAL;
    LumiVexDataType type = LUMI_VEX_DATA_TYPE_FILE_LIST;
    if (remove_cursor_relate_cookie(cookie, code, source, type) != BROWSER_CODE_SUCCESS) {
        // A write of a transfer that was given up, or of an earlier start.
        internal_log(LOG_CLASS_DEBUG, "LumivexFileListManager::process_file_cache_operate_logic_thread "
                                      "no record for cookie=%lld",
                     cookie);
        return BROWSER_CODE_SUCCESS;
    }
    if (code == BROWSER_CODE_SUCCESS) {
        return check_cursor_persist(source, type);
    }
    // Nothing after the failed write may be stored: the rest of its transfer
    // is dropped and the type fetched again from the stored cursor.
    abandon_transfer(type);
    if (!is_refusal(code)) {
        // Other write errors are worth an immediate new attempt, and it keeps the source type of
        // the page that failed.
        refresh_cache(type, source);
        return BROWSER_CODE_SUCCESS;
    }
    if (_cache) {
        _cache->invalid_cache(type);
    }
    start_refresh_cache_file_timer(kBackOffSeconds);
    return BROWSER_CODE_SUCCESS;
}

// Strikes a cookie off its record and reports which type and source it belonged to. With no match
// the result is a failure and both output arguments stay as they were.
BrowserCode LumivexFileListManager::remove_cursor_relate_cookie(long long cookie, int code,
                                                                FileDiffSourceType& source, LumiVexDataType& type) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    int matched = 0;
    for (auto it = _cursor_records.begin(); it != _cursor_records.end();) {
        if (it->cookies.count(cookie) == 0) {
            ++it;
            continue;
        }
        ++matched;
        source = it->source_type;
        type = it->type;
        if (code != BROWSER_CODE_SUCCESS) {
            // A failed write takes its whole record away, so the cursor of a page that was not
            // stored can never be saved.
            it = _cursor_records.erase(it);
        } else {
            // The record stays, now possibly without open cookies, which is what makes it eligible
            // in check_cursor_persist.
            it->cookies.erase(cookie);
            ++it;
        }
    }
    // A cookie is put into one record only, so a second match means that the bookkeeping is
    // broken.
    if (matched > 1) {
        LVX_ASSERT_FAIL();
    }
    return matched != 0 ? BROWSER_CODE_SUCCESS : BROWSER_CODE_FAILED;
}

// Moves the position of a type to its newest fully written page, then asks for the next page or
// closes the sync, and stores the cursor row. With no such page it changes nothing and still
// reports success.
BrowserCode LumivexFileListManager::check_cursor_persist(FileDiffSourceType source, LumiVexDataType type) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const CursorRecordItem* newest = nullptr;
    for (const CursorRecordItem& record : _cursor_records) {
        if (record.type == type && record.cookies.empty() && (!newest || record.sequence > newest->sequence)) {
            newest = &record;
        }
    }
    if (!newest) {
        return BROWSER_CODE_SUCCESS;
    }
    // A copy is needed because the erasing below invalidates the pointer into the container.
    const CursorRecordItem record = *newest;
    for (auto it = _cursor_records.begin(); it != _cursor_records.end();) {
        // Records up to the chosen one are settled with it. If blocks 5 and 6 kept their cookies
        // and the last block 7 is stored, record 7 is chosen and all three go; a record 8 would
        // stay.
        it = it->type == type && it->sequence <= record.sequence ? _cursor_records.erase(it) : it + 1;
    }
    auto found = _diff_status.find(type);
    LVX_CHECK_RETURN(found != _diff_status.end(), BROWSER_CODE_FAILED);
    DiffStatus& status = found->second;
    status.cursor = record.cursor;
    // The two list types each keep their own start index, and it is set before the next page is
    // requested.
    if (type == LUMI_VEX_DATA_TYPE_TAGS) {
        _tags_start_index = record.start_index;
    } else if (type == LUMI_VEX_DATA_TYPE_FACE_REMARK) {
        _face_start_index = record.start_index;
    }
    std::string text = status.cursor;
    // More pages follow: the next fetch is started now. A file list or vector sync goes on to
    // store the cursor of each page, so a restart can continue from there.
    if (record.has_more) {
        refresh_cache_now(type, source);
        // A list is stored as fetched only when its last page is in.
        if (is_list_type(type)) {
            return BROWSER_CODE_SUCCESS;
        }
    } else {
        LVX_CHECK_RETURN(_cache, BROWSER_CODE_NOT_INITIALIZED);
        _cache->cache_synchronized(type);
        if (record.need_count) {
            const int completed = status.counter;
            status.counter = completed + 1;
            // Counts completed syncs, and the one after max of them resets the cursor. With max 3
            // the counter goes 1, 2, 3, and the fourth completion finds 3, sets the cursor to
            // "null" and the counter to 0.
            if (completed >= status.max) {
                status.cursor = "null";
                text = status.cursor;
                status.counter = 0;
            }
        }
    }
    // Replaces the cursor text for the list types, whose row records when the list was last
    // complete.
    if (is_list_type(type)) {
        text = std::to_string(base::platform::get_current_time());
    }
    const char* table = cursor_table(type);
    if (table && _cache) {
        // The counter and its limit are stored together with the cursor, so the row describes one
        // consistent state.
        _cache->add_sync_cursor(next_cookie(), text, status.counter, status.max,
                                boost::bind(&LumivexFileListManager::on_file_cache_cursor_add_return,
                                            shared_from_this(), placeholders::_1, placeholders::_2),
                                table);
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListManager::on_file_cache_cursor_add_return(long long cookie, int code) {
    if (code != BROWSER_CODE_SUCCESS) {
        internal_log(LOG_CLASS_ERROR, "on_file_cache_cursor_add_return cookie = %lld error=%d", cookie, code);
    }
    return BROWSER_CODE_SUCCESS;
}

// Only the file list and the tags have such a flag. The other types return success without doing
// anything.
BrowserCode LumivexFileListManager::cache_file_list_full_sync_complete_persist(LumiVexDataType type, bool complete) {
    const char* key = nullptr;
    if (type == LUMI_VEX_DATA_TYPE_FILE_LIST) {
        key = "lumi_vex_file_list_sync_complete";
    } else if (type == LUMI_VEX_DATA_TYPE_TAGS) {
        key = "lumi_vex_gettags_sync_complete";
    } else {
        return BROWSER_CODE_SUCCESS;
    }
    try {
        // This build keeps no settings: the setter stores nothing.
        base::util::set_personal_setting_value_by_key("GeneralSetting", key, complete);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListManager::cache_file_list_full_sync_complete_persist exception[%s]",
                     e.what());
        return kExceptionCode;
    }
    return BROWSER_CODE_SUCCESS;
}

// Passes the server's date on to the URL manager as seconds. An empty date, or one that gives zero
// or less, leaves the time alone and is no error.
BrowserCode LumivexFileListManager::update_timestamp(const std::string& date) {
    if (date.empty()) {
        return BROWSER_CODE_SUCCESS;
    }
    const long long seconds = base::util::get_timestamp(date);
    if (seconds <= 0) {
        return BROWSER_CODE_SUCCESS;
    }
    boost::shared_ptr<weburl::WebUrlManager> manager = get_weburlmanager();
    LVX_CHECK_RETURN(manager, BROWSER_CODE_NOT_INITIALIZED);
    manager->set_timestamp(seconds);
    return BROWSER_CODE_SUCCESS;
}

// Starts an asynchronous deletion. Success means only that it was accepted; the outcome reaches
// the callback through on_file_cache_delete_return. The cookie pointer may be null if the caller
// does not need the number.
BrowserCode LumivexFileListManager::delete_cache_files(long long* cookie, const std::vector<ptree>& items,
                                                       const DeleteCallback& callback) {
    try {
        LVX_CHECK_RETURN(callback, BROWSER_CODE_INVALID_ARGUMENT);
        boost::shared_ptr<LumivexFileListCache> cache;
        {
            // The lock covers only the copying of the pointer. The copy keeps the cache alive for
            // the call below, which then runs without holding _mutex.
            std::lock_guard<std::recursive_mutex> lock(_mutex);
            cache = _cache;
        }
        LVX_CHECK_RETURN(cache, BROWSER_CODE_NOT_INITIALIZED);
        if (items.empty()) {
            internal_log(LOG_CLASS_WARNING, "LumivexFileListManager::delete_cache_files, data_file_meta is empty");
            return BROWSER_CODE_INVALID_ARGUMENT;
        }
        const long long c = next_cookie();
        {
            std::lock_guard<std::recursive_mutex> lock(_remove_mutex);
            // Registered before the deletion starts, because the completion handler looks the
            // callback up by this cookie and fails without an entry.
            _remove_files[c].callback = callback;
        }
        boost::shared_ptr<LumivexFileListManager> self = shared_from_this();
        const BrowserCode code = cache->remove_file_items(
            c, LUMI_VEX_DATA_TYPE_FILE_LIST, items,
            [self](long long done, int result, LumiVexDataType) { return self->on_file_cache_delete_return(done, result); });
        if (code != BROWSER_CODE_SUCCESS) {
            std::lock_guard<std::recursive_mutex> lock(_remove_mutex);
            // The deletion was not accepted, so its entry is taken out again and the caller learns
            // of the error from the return value.
            _remove_files.erase(c);
            LVX_ASSERT_FAIL();
            return code;
        }
        if (cookie) {
            *cookie = c;
        }
        return BROWSER_CODE_SUCCESS;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListManager::delete_cache_files error[%s]", e.what());
    }
    return kExceptionCode;
}

BrowserCode LumivexFileListManager::on_file_cache_delete_return(long long cookie, int code) {
    try {
        std::lock_guard<std::recursive_mutex> lock(_remove_mutex);
        auto entry = _remove_files.find(cookie);
        // An unknown cookie gets the same answer as an exception. Each entry is erased after its
        // callback, so a second report for the same deletion also ends here.
        LVX_CHECK_RETURN(entry != _remove_files.end(), kExceptionCode);
        if (code != BROWSER_CODE_SUCCESS) {
            internal_log(LOG_CLASS_ERROR, "LumivexFileListManager::on_file_cache_delete_return, error:%d", code);
        }
        if (entry->second.callback) {
            // The callback gets the code of a failed deletion too; the error is not only logged.
            entry->second.callback(code, cookie);
        }
        _remove_files.erase(entry);
        return BROWSER_CODE_SUCCESS;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListManager::delete_cache_files error[%s]", e.what());
    }
    return kExceptionCode;
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
