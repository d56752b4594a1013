#ifndef LUMIVEX_UPDATER_LUMIVEX_FILE_LIST_MANAGER_H
#define LUMIVEX_UPDATER_LUMIVEX_FILE_LIST_MANAGER_H

#include <atomic>
#include <climits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>

#include "base/notify_center.h"
#include "lumivex/pic_processer_interface.h"
#include "updater/lumi_vex_diff_processor.h"

namespace quendra {
namespace drovik {
namespace base {
class BaseProcessor;
namespace timer {
class AsyncTimer;
}
}  // namespace base

namespace lumivex {

class LumivexFileListCache;

// Keeps the local picture library in step with the cloud service. Holds one
// sync status per data type (cursor, null-cursor cycle, running diff
// processor), loads the stored cursors at start-up, and on every step of its
// refresh timer starts at most one diff processor, for the first data type
// whose copy is due. Each returned page is written through the file-list
// cache; only once its write has completed is its cursor stored and the next
// page asked for.
//
// Queues: the client's thread hands in the login state and asks for
// refreshes; the timer fires on the worker queue and posts the refresh step
// to the database queue, where processors are started and stored cursors
// arrive; processor answers arrive on the network queue and are handled on
// the logic queue; cache completions arrive on the database queue.
// _mutex (recursive) guards the statuses, the cursor records, the processors
// and the timer, so that starting a processor is one step against every
// other queue; _remove_mutex guards the pending deletions. The two are never
// held together.
class LumivexFileListManager : private boost::noncopyable,
                               public base::NotifyCenter,
                               public boost::enable_shared_from_this<LumivexFileListManager> {
public:
    typedef boost::function<void(int code, long long cookie)> DeleteCallback;

    struct DiffStatus {
        // What the next diff request sends; "null" asks for a full listing.
        std::string cursor = "null";
        // After this many completed syncs the cursor starts again from "null".
        int max = INT_MAX;
        int counter = 0;
        boost::shared_ptr<base::BaseProcessor> processor;
        // The cookie the running processor reports with: an answer with any
        // other cookie is from a processor that is no longer this type's.
        long long processor_cookie = 0;
    };

    // One returned page waiting for its write and the storing of its cursor.
    struct CursorRecordItem {
        bool has_more = false;
        bool need_count = true;
        long long tick = 0;
        // Order of handling: the newest record has the highest sequence.
        unsigned long long sequence = 0;
        std::string cursor;
        filelist::FileDiffSourceType source_type = filelist::FILE_DIFF_SOURCE_TYPE_MANUAL;
        // Cache writes still pending; none left means the page is written.
        std::set<long long> cookies;
        LumiVexDataType type = LUMI_VEX_DATA_TYPE_FILE_LIST;
        // Tags and persons: where the next page starts.
        int start_index = 0;
    };

    struct RemoveFilesItem {
        DeleteCallback callback;
    };

    LumivexFileListManager();
    ~LumivexFileListManager() override;

    // ---- Client thread ----
    // Stops whatever ran before, starts the web URL manager and the HTTP
    // engine, makes the refresh timer: 0, 5 without the worker queue, 6.
    BrowserCode initialize();
    BrowserCode uninitialize();
    // The cache and the stored-cursor reads: 0, 7, 6, or the refused read's code.
    // The observer's handler of the same name stays as inherited.
    using base::NotifyCenter::init_internal_state;
    BrowserCode init_internal_state(const std::string& dir);
    BrowserCode clear_internal_state() override;
    static BrowserCode set_common_param(const std::string& json);
    // The login state; with vector sync enabled the vector cursor is read once.
    BrowserCode set_internal_param(const std::string& json);
    // Invalidates the type and runs the timer every 13 s: 0; 9 before the
    // stored cursors answered; 5 without cache or login state.
    BrowserCode refresh_cache(LumiVexDataType type, filelist::FileDiffSourceType source);
    // Deletes the records' rows from the file list and the places; the
    // callback hears the stores' code on the database queue.
    BrowserCode delete_cache_files(long long* cookie, const std::vector<boost::property_tree::ptree>& items,
                                   const DeleteCallback& callback);

    // ---- Logic queue (next page at once) ----
    BrowserCode refresh_cache_now(LumiVexDataType type, filelist::FileDiffSourceType source);

    // ---- Any thread ----
    bool is_synchronizing(LumiVexDataType type);
    // 0 started; 1 synchronizing, no status, unknown type, or a start that
    // failed (the processor is dropped, the next step tries again); 6.
    BrowserCode start_data_diff(LumiVexDataType type);
    BrowserCode start_refresh_cache_file_timer(int seconds);

    // ---- Worker queue: the timer's action; database queue: the step ----
    void on_refresh_file_cache_timer();
    void refresh_step();

    // ---- Database queue: stored cursors ----
    BrowserCode on_file_cache_cursor_query_return(long long cookie, int code, std::string& cursor, int& count,
                                                  int& cycle, LumiVexDataType type);
    BrowserCode set_list_sync_info(LumiVexDataType type, std::string cursor, int counter, int max);
    BrowserCode add_lumi_vex_tags_diff(const std::string& cursor, LumiVexDataType type);

    // ---- Diff results, cursor records and persistence ----
    // Network queue: copies the answer to the logic queue.
    BrowserCode on_file_diff_return(long long cookie, int code, const boost::property_tree::ptree& result,
                                    LumiVexDataType type);
    // Logic queue; the page goes on to the cache as it is, not copied.
    BrowserCode process_file_diff_return_logic_thread(long long cookie, int code,
                                                      const boost::shared_ptr<const boost::property_tree::ptree>& page,
                                                      LumiVexDataType type);
    // Database queue: a page's write completed.
    BrowserCode on_file_cache_add_return(long long cookie, LumiVexDataType type, bool sub_chunked, int code);
    BrowserCode process_file_cache_operate_return(long long cookie, int code);
    BrowserCode process_file_cache_operate_logic_thread(long long cookie, int code);
    // 0 with the record's source and type; 1 when no record holds the cookie.
    BrowserCode remove_cursor_relate_cookie(long long cookie, int code, filelist::FileDiffSourceType& source,
                                            LumiVexDataType& type);
    BrowserCode check_cursor_persist(filelist::FileDiffSourceType source, LumiVexDataType type);
    BrowserCode on_file_cache_cursor_add_return(long long cookie, int code);
    BrowserCode cache_file_list_full_sync_complete_persist(LumiVexDataType type, bool complete);
    BrowserCode update_timestamp(const std::string& date);
    BrowserCode on_file_cache_delete_return(long long cookie, int code);

private:
    static long long next_cookie();
    // Under _mutex: the type's processor stopped and dropped, its records gone.
    void abandon_transfer(LumiVexDataType type);
    // Under _mutex.
    bool any_synchronizing();
    void start_first_due_type();

    // The one counter of every request the managers make; 1 again at each
    // init_internal_state.
    static std::atomic<long long> _cookie;

    std::recursive_mutex _mutex;
    std::map<int, DiffStatus> _diff_status;
    boost::shared_ptr<base::timer::AsyncTimer> _refresh_timer;
    std::vector<CursorRecordItem> _cursor_records;
    unsigned long long _record_sequence;
    boost::shared_ptr<LumivexFileListCache> _cache;

    std::recursive_mutex _remove_mutex;
    std::map<long long, RemoveFilesItem> _remove_files;

    std::atomic<bool> _cursor_loaded;
    std::atomic<long long> _vector_cursor_cookie;
    std::atomic<int> _source_type;
    std::atomic<bool> _param_ready;
    std::atomic<bool> _enable_vector_diff;
    // Read by start_data_diff and written when a page is stored, both under
    // _mutex.
    int _tags_start_index;
    int _face_start_index;
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
