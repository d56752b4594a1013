#include "pic_processer.h"

#include <exception>
#include <stdexcept>
#include <mutex>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "base/log.h"
#include "base/util.h"
#include "pic_db_processer_mgr.h"
#include "updater/lumivex_file_list_manager.h"

namespace quendra {
namespace drovik {
namespace lumivex {

PicProcesser* PicProcesser::get_instance() {
    // Made once, on the first call from any thread, and never destroyed:
    // queue tasks still running at process exit reach the component through it.
    static PicProcesser* const instance = new PicProcesser();
    return instance;
}

PicProcesser::PicProcesser() : _update_counter(1) {}

PicProcesser::~PicProcesser() {}

boost::shared_ptr<PicDBProcesserMgr> PicProcesser::db_manager() { return db_processer_manager_holder().get(); }

boost::shared_ptr<LumivexFileListManager> PicProcesser::file_list_manager() {
    std::lock_guard<std::mutex> lock(_file_list_manager_mutex);
    return _file_list_manager;
}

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
    boost::shared_ptr<LumivexFileListManager> previous = file_list_manager();
    if (previous) {
        // An init without uninit first: the running manager's timer and
        // processors would otherwise go on beside the new one's.
        previous->uninitialize();
    }
    boost::shared_ptr<LumivexFileListManager> sync;
    try {
        sync.reset(new LumivexFileListManager());
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "PicProcesser::init exception[%s]", e.what());
    }
    {
        std::lock_guard<std::mutex> lock(_file_list_manager_mutex);
        _file_list_manager = sync;
    }
    LVX_CHECK_RETURN(sync, BROWSER_CODE_NOT_INITIALIZED);
    const BrowserCode code = sync->initialize();
    sync->init_internal_state(dir);
    return code;
}

BrowserCode PicProcesser::uninit() {
    boost::shared_ptr<PicDBProcesserMgr> manager = db_manager();
    if (manager) {
        manager->uninit_db_manager();
    }
    boost::shared_ptr<LumivexFileListManager> sync = file_list_manager();
    if (sync) {
        sync->uninitialize();
    }
    return BROWSER_CODE_SUCCESS;
}

long long PicProcesser::execute_update(LumiVexDataType /*type*/, const boost::property_tree::ptree& /*tree*/) {
    return _update_counter.fetch_add(1);
}

long long PicProcesser::refresh_cache() {
    boost::shared_ptr<LumivexFileListManager> sync = file_list_manager();
    if (sync) {
        sync->refresh_cache(LUMI_VEX_DATA_TYPE_FILE_LIST, filelist::FILE_DIFF_SOURCE_TYPE_MANUAL);
    }
    return 0;
}

BrowserCode PicProcesser::execute_search(long long* cookie, const std::string& query) {
    boost::shared_ptr<PicDBProcesserMgr> manager = db_manager();
    LVX_CHECK_RETURN(manager, BROWSER_CODE_NOT_INITIALIZED);
    return manager->execute_search(cookie, query);
}

long long PicProcesser::set_common_param(const std::string& json) {
    if (file_list_manager() && !json.empty()) {
        LumivexFileListManager::set_common_param(json);
    }
    return 0;
}

long long PicProcesser::set_internal_param(const std::string& json) {
    boost::shared_ptr<LumivexFileListManager> sync = file_list_manager();
    if (sync && !json.empty()) {
        sync->set_internal_param(json);
    }
    return 0;
}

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

BrowserCode PicProcesser::update_filelist_db(bool is_delete, const std::string& json) {
    if (!is_delete) {
        internal_log(LOG_CLASS_WARNING, "PicProcesser update_filelist_db: only deletion is supported, nothing changed");
        return BROWSER_CODE_SUCCESS;
    }
    boost::shared_ptr<LumivexFileListManager> sync = file_list_manager();
    if (!sync) {
        return BROWSER_CODE_SUCCESS;
    }
    std::vector<boost::property_tree::ptree> items;
    try {
        boost::property_tree::ptree files;
        std::string error;
        if (!base::util::convert_string_to_ptree(json, files, &error)) {
            throw std::runtime_error(error);
        }
        for (const auto& child : files) {
            boost::optional<const boost::property_tree::ptree&> fs_id = child.second.get_child_optional("fs_id");
            boost::property_tree::ptree record;
            // An "fs_id" that is no integer throws: the whole request is refused.
            record.put("fid", fs_id ? fs_id->get_value<long long>() : 0LL);
            items.push_back(record);
        }
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "PicProcesser update_filelist_db failed: %s", e.what());
        return BROWSER_CODE_FAILED;
    }
    long long cookie = -1;
    return sync->delete_cache_files(&cookie, items, &on_cache_file_del_return);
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
