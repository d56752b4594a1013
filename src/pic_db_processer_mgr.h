#ifndef LUMIVEX_PIC_DB_PROCESSER_MGR_H
#define LUMIVEX_PIC_DB_PROCESSER_MGR_H

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>

#include "base/safe_refcount_object.h"
#include "lumivex/pic_processer_interface.h"

namespace quendra {
namespace drovik {
namespace lumivex {

class FaceRemarkDatabasePool;
class FilelistDatabasePool;
class PicPoiDatabasePool;
class FileSearchDatabasePool;
class TagsInfoDatabasePool;
class VectorDiffDatabasePool;

// The one owner of the six store pools. Opens them for the data directory on
// the database queue, closes them at shut-down, routes the sync's writes and
// cursors to them and runs searches against the search pool. Lives from the
// first init until the process ends.
class PicDBProcesserMgr : public boost::enable_shared_from_this<PicDBProcesserMgr> {
public:
    PicDBProcesserMgr();
    virtual ~PicDBProcesserMgr();

    // Called by the holder after creating the manager / when it tears it down.
    int initialize();
    void uninitialize();

    // Queues the opening of the stores; 7 for an empty directory or one that
    // holds a NUL byte (the file names would be cut there).
    BrowserCode init_db_manager(const std::string& dir);
    // Clears the search state at once and ends the start: the searches still
    // queued are abandoned unanswered, a running one is interrupted through
    // the search pool, and the closing of the stores is queued. A close that
    // the queue drops (it is stopped first) runs where the dropped task is
    // destroyed: on the thread that stops the queues, once their threads are
    // joined. Waits for an answer being delivered to the client's callback.
    BrowserCode uninit_db_manager();

    // Database queue.
    BrowserCode init_db_thread(const std::string& dir);
    BrowserCode init_face_remark(const std::string& path);
    BrowserCode init_file_list(const std::string& path);
    BrowserCode init_pic_poi(const std::string& path);
    BrowserCode init_tags_info(const std::string& path);
    BrowserCode init_search_pool(const std::string& path);
    BrowserCode init_vector_diff(const std::string& path);
    BrowserCode uninit_db_manager_inner();

    // Searches, on the client's threads.
    BrowserCode set_search_result_callback(void* user_data, LumiVexSearchResultCallback cb);
    BrowserCode execute_search(long long* cookie, const std::string& query);

    // Database queue: runs the query and queues the answer on the logic queue.
    // A search asked under an earlier start is abandoned: nobody waits for it.
    void query_search_db_thread(unsigned long long start, long long cookie, std::string query);
    // Logic queue: hands the answer to the client's callback, unless it was
    // asked under an earlier start (its cookie may be in use again).
    void on_query_search_return(unsigned long long start, BrowserCode code, long long cookie, std::string result,
                                int search_type);

    bool is_initialized() const { return _initialized.load(); }

    // ---- Store updates and sync cursors: database queue ----
    // Records go to the store of their data type: 0 the file list and, from
    // the same records' place subtrees, the places; 1 tags; 2 face remarks;
    // 4 vectors. Any other type is 1, unlogged. For type 0 a failure of the
    // file list is what the caller hears, even when the places were written:
    // the page must be fetched again. An empty batch or tree is 7 (logged).
    BrowserCode execute_cache_update(LumiVexDataType type, const std::vector<boost::property_tree::ptree>& batch);
    // An update tree: children {"delete": bool, "filemeta": record}.
    BrowserCode execute_cache_update(LumiVexDataType type, const boost::property_tree::ptree& tree);
    // Types 0 (file list, then places) and 4; any other type is 1, unlogged.
    BrowserCode execute_cache_delete(LumiVexDataType type, const std::vector<boost::property_tree::ptree>& batch);
    // The vector cursor row in picvector.db, every other name in lumivex.db;
    // 7 (logged) when that file's pool is missing. Needs no full opening:
    // cursors stay readable after an opening that stopped half-way.
    BrowserCode add_sync_cursor(const std::string& cursor, int sync_count, int null_cursor_cycle,
                                const std::string& table);
    // A name without a row reads "", 0, 50; a missing pool leaves the outputs.
    BrowserCode select_sync_cursor(std::string& cursor, int& sync_count, int& null_cursor_cycle,
                                   const std::string& table);

    // The routes to one store each: 7 for an empty input; while the stores
    // are not open, or without the pool, the route's refusal code (1 for the
    // file list, the places and the face-remark update tree, 7 for the
    // others); otherwise the pool's own result (0, 3 store failure).
    BrowserCode execute_filelist_update(const std::vector<boost::property_tree::ptree>& batch);
    BrowserCode execute_filelist_update(const boost::property_tree::ptree& tree);
    BrowserCode execute_poi_update(const std::vector<boost::property_tree::ptree>& batch);
    BrowserCode execute_poi_update(const boost::property_tree::ptree& tree);
    BrowserCode execute_filelist_delete(const std::vector<boost::property_tree::ptree>& batch);
    BrowserCode execute_poi_delete(const std::vector<boost::property_tree::ptree>& batch);
    BrowserCode execute_tags_info_update(const std::vector<boost::property_tree::ptree>& batch);
    BrowserCode execute_tags_info_update(const boost::property_tree::ptree& tree);
    BrowserCode execute_face_remark_update(const std::vector<boost::property_tree::ptree>& batch);
    BrowserCode execute_face_remark_update(const boost::property_tree::ptree& tree);
    BrowserCode execute_vector_diff_update(const std::vector<boost::property_tree::ptree>& batch);
    BrowserCode execute_vector_diff_update(const boost::property_tree::ptree& tree);
    BrowserCode execute_vector_diff_delete(const std::vector<boost::property_tree::ptree>& batch);
    BrowserCode add_vector_db_sync_cursor(const std::string& cursor, int sync_count, int null_cursor_cycle,
                                          const std::string& table);
    BrowserCode select_vector_db_sync_cursor(std::string& cursor, int& sync_count, int& null_cursor_cycle,
                                             const std::string& table);

private:
    template <typename Pool>
    BrowserCode init_pool(boost::shared_ptr<Pool>& field, const std::string& path);
    // One route: the input, the open state and the pool checked (each
    // refusal logged), then the pool operation.
    template <typename Pool, typename Input>
    BrowserCode route(const boost::shared_ptr<Pool>& pool, const Input& input, BrowserCode refusal,
                      BrowserCode (Pool::*op)(const Input&));
    // The routing of a batch or an update tree by data type.
    template <typename Input>
    BrowserCode update_by_type(LumiVexDataType type, const Input& input);
    // Type 0: the file list, then the places from the same input.
    template <typename Input>
    BrowserCode file_list_then_places(const Input& input, BrowserCode (PicDBProcesserMgr::*file_list)(const Input&),
                                      BrowserCode (PicDBProcesserMgr::*places)(const Input&));
    // Closes and releases every pool. Database queue, or the thread that
    // stopped the queues once their threads are joined.
    void close_pools();
    class QueuedClose;

    std::atomic<bool> _initialized;

    // A start lasts until the next uninit_db_manager. Cookies count from 1 in
    // every start, so each search carries the start it was asked under, and
    // an answer of an earlier start is never delivered. Changed only under
    // both mutexes below (_callback_mutex first).
    std::atomic<unsigned long long> _start;
    // Guards the cookie counter together with the start it numbers.
    std::mutex _cookie_mutex;
    long long _search_cookie;

    // Guards the client's callback pair, written on client threads and read on
    // the logic queue; held while an answer is delivered, so that ending a
    // start waits for a delivery under way. Recursive: a callback may register
    // another pair.
    std::recursive_mutex _callback_mutex;
    void* _search_user_data;
    LumiVexSearchResultCallback _search_result_callback;

    // The pools are created, used and released on the database queue; the
    // search pool is also tested on client threads, under _search_pool_mutex.
    boost::shared_ptr<FaceRemarkDatabasePool> _face_remark_pool;
    boost::shared_ptr<FilelistDatabasePool> _file_list_pool;
    boost::shared_ptr<PicPoiDatabasePool> _poi_pool;
    std::mutex _search_pool_mutex;
    boost::shared_ptr<FileSearchDatabasePool> _file_search_pool;
    boost::shared_ptr<TagsInfoDatabasePool> _tags_info_pool;
    boost::shared_ptr<VectorDiffDatabasePool> _vector_diff_pool;
};

// The holder of the process's one manager.
quendra::drovik::base::SafeRefcountObject<PicDBProcesserMgr>& db_processer_manager_holder();

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
