#ifndef LUMIVEX_UPDATER_LUMIVEX_FILE_LIST_CACHE_H
#define LUMIVEX_UPDATER_LUMIVEX_FILE_LIST_CACHE_H

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>

#include "lumivex/browser_code.h"
#include "lumivex/pic_processer_interface.h"

namespace quendra {
namespace drovik {
namespace lumivex {

class FilelistDatabasePool;

// The order of a file listing; nothing in this component lists files.
enum FileListSortType { FILE_LIST_SORT_BY_DEFAULT = 0 };

// Between the file-list manager and the picture stores. Keeps the tick of
// the last completed sync per data type, from which it tells whether the
// local copy is still valid and whether a refresh is due; and moves every
// store operation onto the database queue, where it reaches the picture
// database manager through its holder and reports through a callback with
// the caller's cookie. Must be owned by a boost::shared_ptr: every queued
// step holds the cache.
//
// Threads: the time operations run at once on the caller's thread (client,
// database or logic queue) under _times_mutex; the store operations queue
// their step and return 0, and every step and callback runs on the database
// queue in posting order. While the message loop is down a step is dropped
// and its callback never runs.
class LumivexFileListCache : private boost::noncopyable, public boost::enable_shared_from_this<LumivexFileListCache> {
public:
    typedef std::vector<boost::property_tree::ptree> Batch;
    // An empty callback is allowed: the step then runs without reporting.
    typedef boost::function<BrowserCode(long long cookie, LumiVexDataType type, bool flag, int code)> ItemsCallback;
    typedef boost::function<BrowserCode(long long cookie, int code, LumiVexDataType type)> RemoveCallback;
    typedef boost::function<BrowserCode(long long cookie, int code, std::string& cursor, int& sync_count,
                                        int& null_cursor_cycle)>
        SelectCursorCallback;
    typedef boost::function<BrowserCode(long long cookie, int code)> CodeCallback;
    typedef boost::function<BrowserCode(long long cookie, int code, int first, int count, FileListSortType sort,
                                        bool flag, std::vector<boost::property_tree::ptree> rows, int total)>
        SelectItemsCallback;
    typedef boost::function<BrowserCode(long long cookie, int code, int first, int count,
                                        std::vector<boost::property_tree::ptree> rows, bool flag)>
        SearchItemsCallback;
    typedef boost::function<BrowserCode(long long cookie, int code, std::vector<boost::property_tree::ptree> rows)>
        RowsCallback;

    LumivexFileListCache();
    virtual ~LumivexFileListCache();

    // ---- Sync times (caller's thread) ----
    void set_time_from_type(LumiVexDataType type, long long tick);
    // 0 when the type was never synchronised or was invalidated.
    long long get_time_from_type(LumiVexDataType type);
    BrowserCode invalid_cache(LumiVexDataType type);
    BrowserCode cache_synchronized(LumiVexDataType type);
    // Synchronised less than the validity period (600 s) ago.
    bool is_cache_valid(LumiVexDataType type);
    // Last synchronised longer ago than a fresh random 60 to 90 % of the
    // validity period; a type never synchronised is due once the uptime
    // passes that draw.
    bool need_pre_refresh(LumiVexDataType type);

    // ---- Store operations: queued, 0 ----
    // 7 (logged) for a null directory; the step itself has nothing to do.
    BrowserCode initialize(const char* dir);
    BrowserCode close();
    // The callbacks get the store's code (0, or 1, 3, 7 refused or failed;
    // 3 without the picture database manager). An empty batch or tree is 0.
    BrowserCode add_file_items(long long cookie, LumiVexDataType type, bool flag, const Batch& batch,
                               const ItemsCallback& callback);
    // Writes the "data" member of a diff result; `flag` comes back as given.
    BrowserCode update_file_items(long long cookie, LumiVexDataType type, bool flag,
                                  const boost::property_tree::ptree& result, const ItemsCallback& callback);
    // The same without a copy of the result.
    BrowserCode update_file_items(long long cookie, LumiVexDataType type, bool flag,
                                  const boost::shared_ptr<const boost::property_tree::ptree>& result,
                                  const ItemsCallback& callback);
    BrowserCode remove_file_items(long long cookie, LumiVexDataType type, const Batch& batch,
                                  const RemoveCallback& callback);
    // No manager: 3 with "", 0, 0.
    BrowserCode select_sync_cursor(long long cookie, const SelectCursorCallback& callback, const std::string& table);
    // An empty cursor is 3 and stores nothing.
    BrowserCode add_sync_cursor(long long cookie, const std::string& cursor, int sync_count, int null_cursor_cycle,
                                const CodeCallback& callback, const std::string& table);
    // Invalidates the type at once; the stores are left as they are (3).
    BrowserCode clear(long long cookie, LumiVexDataType type, const CodeCallback& callback);

    // This component reads its stores only through searches: these answer 3
    // on the database queue and read nothing.
    BrowserCode select_file_items(long long cookie, const std::string& path, int first, int count,
                                  FileListSortType sort, bool flag, const SelectItemsCallback& callback);
    BrowserCode search_file_items(long long cookie, const std::string& key, const std::string& path, int first,
                                  int count, const SearchItemsCallback& callback);
    BrowserCode select_file_items_by_fid(long long cookie, const std::vector<long long>& fids,
                                         const RowsCallback& callback);
    BrowserCode query_file_exist(const boost::property_tree::ptree& query, boost::property_tree::ptree& result);

    // ---- Database queue ----
    virtual BrowserCode initialize_db_thread(std::string dir);
    virtual BrowserCode add_file_content_items_db_thread(long long cookie, Batch batch, CodeCallback callback);
    virtual BrowserCode delete_file_content_items_db_thread(long long cookie, Batch batch, CodeCallback callback);
    virtual BrowserCode clear_all_file_content_items_db_thread(long long cookie, CodeCallback callback);
    virtual BrowserCode limit_file_content_items_count_db_thread(long long cookie, CodeCallback callback);

private:
    void add_file_items_db_thread(long long cookie, LumiVexDataType type, bool flag, Batch batch,
                                  ItemsCallback callback);
    void update_file_items_db_thread(long long cookie, LumiVexDataType type, bool flag,
                                     boost::shared_ptr<const boost::property_tree::ptree> page,
                                     ItemsCallback callback);
    void remove_file_items_db_thread(long long cookie, LumiVexDataType type, Batch batch, RemoveCallback callback);
    void select_sync_cursor_db_thread(long long cookie, SelectCursorCallback callback, std::string table);
    void add_sync_cursor_db_thread(long long cookie, std::string cursor, int sync_count, int null_cursor_cycle,
                                   CodeCallback callback, std::string table);
    void refuse_db_thread(long long cookie, CodeCallback callback);
    void close_db_thread();

    // A file-list pool of the cache's own: nothing sets it, and close closes
    // it only when present.
    boost::shared_ptr<FilelistDatabasePool> _file_list_pool;
    const long long _validity_period;
    // Read and written from three threads; a read may insert an entry.
    std::mutex _times_mutex;
    std::map<LumiVexDataType, long long> _last_sync_times;
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
