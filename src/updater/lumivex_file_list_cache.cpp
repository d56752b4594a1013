#include "updater/lumivex_file_list_cache.h"

#include <exception>
#include <utility>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include "base/log.h"
#include "base/message_loop.h"
#include "base/platform_api_mac.h"
#include "base/util.h"
#include "pic_db_processer_mgr.h"
#include "updater/filelist/filelist_database_pool.h"

namespace quendra {
namespace drovik {
namespace lumivex {

namespace messageloop = base::messageloop;
using boost::property_tree::ptree;
using messageloop::Queue;

namespace {

const long long kValidityPeriodMs = 600000;

// The picture database manager while its holder holds one; taken under the
// holder's lock and used outside it.
boost::shared_ptr<PicDBProcesserMgr> available_manager() {
    base::SafeRefcountObject<PicDBProcesserMgr>& holder = db_processer_manager_holder();
    boost::recursive_mutex::scoped_lock lock(holder.mutex());
    return holder.count() != 0 ? holder.get() : boost::shared_ptr<PicDBProcesserMgr>();
}

// Calls a step's callback when there is one; what it throws ends here, on
// the database queue.
template <typename Callback, typename... Args>
void report(const char* step, const Callback& callback, Args&&... args) {
    if (!callback) {
        return;
    }
    try {
        callback(std::forward<Args>(args)...);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListCache::%s callback exception[%s]", step, e.what());
    } catch (...) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListCache::%s callback exception[unknown]", step);
    }
}

// Runs one store call against the manager: 3 when there is none, and 3 for
// whatever it throws, since a write that threw may have written only part.
template <typename Call>
int with_manager(const char* step, Call call) {
    try {
        boost::shared_ptr<PicDBProcesserMgr> manager = available_manager();
        return manager ? call(*manager) : BROWSER_CODE_STORE_FAILED;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListCache::%s exception[%s]", step, e.what());
    }
    return BROWSER_CODE_STORE_FAILED;
}

}  // namespace

LumivexFileListCache::LumivexFileListCache() : _validity_period(kValidityPeriodMs) {}

LumivexFileListCache::~LumivexFileListCache() {}

void LumivexFileListCache::set_time_from_type(LumiVexDataType type, long long tick) {
    std::lock_guard<std::mutex> lock(_times_mutex);
    _last_sync_times[type] = tick;
}

long long LumivexFileListCache::get_time_from_type(LumiVexDataType type) {
    std::lock_guard<std::mutex> lock(_times_mutex);
    return _last_sync_times[type];
}

BrowserCode LumivexFileListCache::invalid_cache(LumiVexDataType type) {
    set_time_from_type(type, 0);
    // The colon is the full-width one (U+FF1A), as the line has always read.
    internal_log(LOG_CLASS_DEBUG, "LumivexFileListCache::invalid_cache\xef\xbc\x9a %d", static_cast<int>(type));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListCache::cache_synchronized(LumiVexDataType type) {
    set_time_from_type(type, base::platform::get_tick_count());
    internal_log(LOG_CLASS_DEBUG, "LumivexFileListCache::cache_synchronized: %d", static_cast<int>(type));
    return BROWSER_CODE_SUCCESS;
}

bool LumivexFileListCache::is_cache_valid(LumiVexDataType type) {
    const long long now = base::platform::get_tick_count();
    const long long synced = get_time_from_type(type);
    if (now < synced) {
        LVX_ASSERT_FAIL();
    }
    return synced >= 1 && now < synced + _validity_period;
}

bool LumivexFileListCache::need_pre_refresh(LumiVexDataType type) {
    const long long now = base::platform::get_tick_count();
    const long long synced = get_time_from_type(type);
    if (now < synced) {
        LVX_ASSERT_FAIL();
    }
    // Single precision, so that the bounds are exactly 360000 and 540000.
    const long long low = static_cast<long long>(static_cast<float>(_validity_period) * 0.6f);
    const long long high = static_cast<long long>(static_cast<float>(_validity_period) * 0.9f);
    return now > synced + base::util::get_range_rand(low, high);
}

BrowserCode LumivexFileListCache::initialize(const char* dir) {
    LVX_CHECK_RETURN(dir != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    messageloop::post_database_task(
        boost::bind(&LumivexFileListCache::initialize_db_thread, shared_from_this(), std::string(dir)));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListCache::close() {
    messageloop::post_database_task(boost::bind(&LumivexFileListCache::close_db_thread, shared_from_this()));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListCache::add_file_items(long long cookie, LumiVexDataType type, bool flag, const Batch& batch,
                                                 const ItemsCallback& callback) {
    try {
        messageloop::post_database_task(boost::bind(&LumivexFileListCache::add_file_items_db_thread,
                                                    shared_from_this(), cookie, type, flag, batch, callback));
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListCache::add_file_items exception[%s]", e.what());
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListCache::update_file_items(long long cookie, LumiVexDataType type, bool flag,
                                                    const ptree& result, const ItemsCallback& callback) {
    try {
        return update_file_items(cookie, type, flag, boost::make_shared<const ptree>(result), callback);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListCache::add_file_items exception[%s]", e.what());
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListCache::update_file_items(long long cookie, LumiVexDataType type, bool flag,
                                                    const boost::shared_ptr<const ptree>& result,
                                                    const ItemsCallback& callback) {
    try {
        // Shared, not bound: a property tree has no move, so a bound tree is
        // copied whole with every copy of the task on its way to the queue.
        messageloop::post_database_task(boost::bind(&LumivexFileListCache::update_file_items_db_thread,
                                                    shared_from_this(), cookie, type, flag, result, callback));
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListCache::add_file_items exception[%s]", e.what());
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListCache::remove_file_items(long long cookie, LumiVexDataType type, const Batch& batch,
                                                    const RemoveCallback& callback) {
    try {
        messageloop::post_database_task(boost::bind(&LumivexFileListCache::remove_file_items_db_thread,
                                                    shared_from_this(), cookie, type, batch, callback));
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "LumivexFileListCache::remove_file_items exception[%s]", e.what());
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListCache::select_sync_cursor(long long cookie, const SelectCursorCallback& callback,
                                                     const std::string& table) {
    messageloop::post_database_task(boost::bind(&LumivexFileListCache::select_sync_cursor_db_thread,
                                                shared_from_this(), cookie, callback, table));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListCache::add_sync_cursor(long long cookie, const std::string& cursor, int sync_count,
                                                  int null_cursor_cycle, const CodeCallback& callback,
                                                  const std::string& table) {
    messageloop::post_database_task(boost::bind(&LumivexFileListCache::add_sync_cursor_db_thread, shared_from_this(),
                                                cookie, cursor, sync_count, null_cursor_cycle, callback, table));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListCache::clear(long long cookie, LumiVexDataType type, const CodeCallback& callback) {
    invalid_cache(type);
    messageloop::post_database_task(
        boost::bind(&LumivexFileListCache::refuse_db_thread, shared_from_this(), cookie, callback));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListCache::select_file_items(long long cookie, const std::string& /*path*/, int first,
                                                    int count, FileListSortType sort, bool flag,
                                                    const SelectItemsCallback& callback) {
    boost::shared_ptr<LumivexFileListCache> self = shared_from_this();
    messageloop::post_database_task([self, cookie, first, count, sort, flag, callback] {
        LVX_CHECK_ON_QUEUE(Queue::database);
        report("select_file_items", callback, cookie, BROWSER_CODE_STORE_FAILED, first, count, sort, flag,
               std::vector<ptree>(), 0);
    });
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListCache::search_file_items(long long cookie, const std::string& /*key*/,
                                                    const std::string& /*path*/, int first, int count,
                                                    const SearchItemsCallback& callback) {
    boost::shared_ptr<LumivexFileListCache> self = shared_from_this();
    messageloop::post_database_task([self, cookie, first, count, callback] {
        LVX_CHECK_ON_QUEUE(Queue::database);
        report("search_file_items", callback, cookie, BROWSER_CODE_STORE_FAILED, first, count, std::vector<ptree>(),
               false);
    });
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListCache::select_file_items_by_fid(long long cookie, const std::vector<long long>& /*fids*/,
                                                           const RowsCallback& callback) {
    boost::shared_ptr<LumivexFileListCache> self = shared_from_this();
    messageloop::post_database_task([self, cookie, callback] {
        LVX_CHECK_ON_QUEUE(Queue::database);
        report("select_file_items_by_fid", callback, cookie, BROWSER_CODE_STORE_FAILED, std::vector<ptree>());
    });
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListCache::query_file_exist(const ptree& /*query*/, ptree& /*result*/) {
    return BROWSER_CODE_STORE_FAILED;
}

BrowserCode LumivexFileListCache::initialize_db_thread(std::string /*dir*/) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumivexFileListCache::add_file_content_items_db_thread(long long cookie, Batch /*batch*/,
                                                                   CodeCallback callback) {
    report("add_file_content_items_db_thread", callback, cookie, BROWSER_CODE_STORE_FAILED);
    return BROWSER_CODE_STORE_FAILED;
}

BrowserCode LumivexFileListCache::delete_file_content_items_db_thread(long long cookie, Batch /*batch*/,
                                                                      CodeCallback callback) {
    report("delete_file_content_items_db_thread", callback, cookie, BROWSER_CODE_STORE_FAILED);
    return BROWSER_CODE_STORE_FAILED;
}

BrowserCode LumivexFileListCache::clear_all_file_content_items_db_thread(long long cookie, CodeCallback callback) {
    report("clear_all_file_content_items_db_thread", callback, cookie, BROWSER_CODE_STORE_FAILED);
    return BROWSER_CODE_STORE_FAILED;
}

BrowserCode LumivexFileListCache::limit_file_content_items_count_db_thread(long long cookie, CodeCallback callback) {
    report("limit_file_content_items_count_db_thread", callback, cookie, BROWSER_CODE_STORE_FAILED);
    return BROWSER_CODE_STORE_FAILED;
}

void LumivexFileListCache::add_file_items_db_thread(long long cookie, LumiVexDataType type, bool flag, Batch batch,
                                                    ItemsCallback callback) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    const int code = batch.empty() ? BROWSER_CODE_SUCCESS
                                   : with_manager("add_file_items_db_thread", [&](PicDBProcesserMgr& manager) -> int {
                                         return manager.execute_cache_update(type, batch);
                                     });
    report("add_file_items", callback, cookie, type, flag, code);
}

void LumivexFileListCache::update_file_items_db_thread(long long cookie, LumiVexDataType type, bool flag,
                                                       boost::shared_ptr<const ptree> page, ItemsCallback callback) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    const ptree& result = *page;
    const int code = result.empty()
                         ? BROWSER_CODE_SUCCESS
                         : with_manager("update_file_items_db_thread", [&](PicDBProcesserMgr& manager) -> int {
                               ptree::const_assoc_iterator data = result.find("data");
                               if (data == result.not_found()) {
                                   return BROWSER_CODE_STORE_FAILED;
                               }
                               return data->second.empty() ? BROWSER_CODE_SUCCESS
                                                           : manager.execute_cache_update(type, data->second);
                           });
    report("update_file_items", callback, cookie, type, flag, code);
}

void LumivexFileListCache::remove_file_items_db_thread(long long cookie, LumiVexDataType type, Batch batch,
                                                       RemoveCallback callback) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    const int code = batch.empty() ? BROWSER_CODE_SUCCESS
                                   : with_manager("remove_file_items_db_thread", [&](PicDBProcesserMgr& manager) -> int {
                                         return manager.execute_cache_delete(type, batch);
                                     });
    report("remove_file_items", callback, cookie, code, type);
}

void LumivexFileListCache::select_sync_cursor_db_thread(long long cookie, SelectCursorCallback callback,
                                                        std::string table) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    std::string cursor;
    int sync_count = 0;
    int null_cursor_cycle = 0;
    const int code = with_manager("select_sync_cursor_db_thread", [&](PicDBProcesserMgr& manager) -> int {
        return manager.select_sync_cursor(cursor, sync_count, null_cursor_cycle, table);
    });
    report("select_sync_cursor", callback, cookie, code, cursor, sync_count, null_cursor_cycle);
}

void LumivexFileListCache::add_sync_cursor_db_thread(long long cookie, std::string cursor, int sync_count,
                                                     int null_cursor_cycle, CodeCallback callback, std::string table) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    const int code = cursor.empty() ? BROWSER_CODE_STORE_FAILED
                                    : with_manager("add_sync_cursor_db_thread", [&](PicDBProcesserMgr& manager) -> int {
                                          return manager.add_sync_cursor(cursor, sync_count, null_cursor_cycle, table);
                                      });
    report("add_sync_cursor", callback, cookie, code);
}

void LumivexFileListCache::refuse_db_thread(long long cookie, CodeCallback callback) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    report("clear", callback, cookie, BROWSER_CODE_STORE_FAILED);
}

void LumivexFileListCache::close_db_thread() {
    LVX_CHECK_ON_QUEUE(Queue::database);
    if (_file_list_pool) {
        _file_list_pool->close();
    }
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
