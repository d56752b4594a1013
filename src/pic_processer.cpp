#include "pic_processer.h"

#include <memory>
#include <mutex>

#include "base/log.h"
#include "base/util.h"
#include "pic_db_processer_mgr.h"

namespace quendra {
namespace drovik {
namespace lumivex {

PicProcesser* PicProcesser::get_instance() {
    // Made once, on the first call from any thread, and kept until the
    // process ends.
    static std::unique_ptr<PicProcesser> spMgr(new PicProcesser());
    return spMgr.get();
}

PicProcesser::PicProcesser() : _update_counter(1) {}

PicProcesser::~PicProcesser() {}

boost::shared_ptr<PicDBProcesserMgr> PicProcesser::db_manager() { return db_processer_manager_holder().get(); }

BrowserCode PicProcesser::init(const std::string& dir) {
    if (dir.empty()) {
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    boost::shared_ptr<PicDBProcesserMgr> manager = db_manager();
    if (!manager) {
        db_processer_manager_holder().initialize();
        manager = db_manager();
    }
    LVX_CHECK_RETURN(manager, BROWSER_CODE_NOT_INITIALIZED);
    if (manager->init_db_manager(dir) == BROWSER_CODE_FAILED) {
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode PicProcesser::uninit() {
    boost::shared_ptr<PicDBProcesserMgr> manager = db_manager();
    if (manager) {
        manager->uninit_db_manager();
    }
    return BROWSER_CODE_SUCCESS;
}

long long PicProcesser::execute_update(LumiVexDataType /*type*/, const boost::property_tree::ptree& /*tree*/) {
    return _update_counter.fetch_add(1);
}

long long PicProcesser::refresh_cache() { return 0; }

BrowserCode PicProcesser::execute_search(long long* cookie, const std::string& query) {
    boost::shared_ptr<PicDBProcesserMgr> manager = db_manager();
    LVX_CHECK_RETURN(manager, BROWSER_CODE_NOT_INITIALIZED);
    return manager->execute_search(cookie, query);
}

long long PicProcesser::set_common_param(const std::string& /*json*/) { return 0; }

long long PicProcesser::set_internal_param(const std::string& /*json*/) { return 0; }

BrowserCode PicProcesser::set_lumi_vex_log_cb(LumiVexLogCallback cb) {
    set_internal_log_callback(cb);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode PicProcesser::set_search_result_callback(void* user_data, LumiVexSearchResultCallback cb) {
    if (user_data == nullptr || cb == nullptr) {
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    boost::shared_ptr<PicDBProcesserMgr> manager = db_manager();
    LVX_CHECK_RETURN(manager, BROWSER_CODE_NOT_INITIALIZED);
    manager->set_search_result_callback(user_data, cb);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode PicProcesser::update_filelist_db(bool is_delete, const std::string& /*json*/) {
    if (!is_delete) {
        internal_log(LOG_CLASS_WARNING, "PicProcesser update_filelist_db: only deletion is supported, nothing changed");
        return BROWSER_CODE_SUCCESS;
    }
    // Deleting cached files is the file-list manager's work; without one there
    // is nothing to delete.
    return BROWSER_CODE_SUCCESS;
}

BrowserCode on_cache_file_del_return(int code, long long /*cookie*/) {
    if (code != 0) {
        internal_log(LOG_CLASS_ERROR, "on_cache_file_batch_del_return failed[%d]", code);
    }
    return BROWSER_CODE_SUCCESS;
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
