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

    // Queues the opening of the stores; 7 for an empty directory.
    BrowserCode init_db_manager(const std::string& dir);
    // Clears the search state at once and queues the closing of the stores.
    // Waits (bounded) until the close has run, so that the stores are closed
    // before the queues stop and a later start opens them again.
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
    void query_search_db_thread(long long cookie, std::string query);
    // Logic queue: hands the answer to the client's callback.
    void on_query_search_return(BrowserCode code, long long cookie, std::string result, int search_type);

    bool is_initialized() const { return _initialized.load(); }

private:
    template <typename Pool>
    BrowserCode init_pool(boost::shared_ptr<Pool>& field, const std::string& path);

    std::atomic<bool> _initialized;
    std::atomic<long long> _search_cookie;

    // Guards the client's callback pair, written on client threads and read on
    // the logic queue.
    std::mutex _callback_mutex;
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
