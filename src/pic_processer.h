#ifndef LUMIVEX_PIC_PROCESSER_H
#define LUMIVEX_PIC_PROCESSER_H

#include <atomic>
#include <mutex>
#include <string>

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include "base/notify_center.h"
#include "lumivex/pic_processer_interface.h"

namespace quendra {
namespace drovik {
namespace lumivex {

class PicDBProcesserMgr;
class LumivexFileListManager;

// The one object behind the client's IPicProcesser. Starts and stops the
// picture database manager and the file-list manager that keeps the stores in
// step with the cloud, and passes the client's calls on. Its operations run
// on the client's threads.
//
// init makes a new file-list manager (stopping the one before it, so that two
// never sync at once), uninit stops it; refresh_cache, set_common_param,
// set_internal_param and update_filelist_db hand their work to it, and
// without one accept their calls and change nothing.
class PicProcesser : public IPicProcesser,
                     private boost::noncopyable,
                     public quendra::drovik::base::NotifyCenter {
public:
    static PicProcesser* get_instance();

    ~PicProcesser() override;

    BrowserCode init(const std::string& dir);
    BrowserCode uninit();

    long long execute_update(LumiVexDataType type, const boost::property_tree::ptree& tree) override;
    long long refresh_cache() override;
    BrowserCode execute_search(long long* cookie, const std::string& query) override;
    long long set_common_param(const std::string& json) override;
    long long set_internal_param(const std::string& json) override;
    BrowserCode set_lumi_vex_log_cb(LumiVexLogCallback cb) override;
    BrowserCode set_search_result_callback(void* user_data, LumiVexSearchResultCallback cb) override;
    BrowserCode update_filelist_db(bool is_delete, const std::string& json) override;

private:
    PicProcesser();

    // The database manager while its holder holds one.
    static boost::shared_ptr<PicDBProcesserMgr> db_manager();
    boost::shared_ptr<LumivexFileListManager> file_list_manager();

    std::atomic<long long> _update_counter;
    // Replaced by init while other client threads may read it.
    std::mutex _file_list_manager_mutex;
    boost::shared_ptr<LumivexFileListManager> _file_list_manager;
};

// Completion of a deletion of cached files asked for by update_filelist_db.
BrowserCode on_cache_file_del_return(int code, long long cookie);

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
