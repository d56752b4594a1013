#ifndef LUMIVEX_PIC_DB_PROCESSER_MGR_H
#define LUMIVEX_PIC_DB_PROCESSER_MGR_H

#include <atomic>
#include <mutex>
#include <string>

#include <boost/enable_shared_from_this.hpp>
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
// the database queue, closes them at shut-down and runs searches against the
// search pool. Lives from the first init until the process ends.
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

private:
    template <typename Pool>
    BrowserCode init_pool(boost::shared_ptr<Pool>& field, const std::string& path);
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
