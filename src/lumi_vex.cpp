#include "lumivex/lumi_vex.h"

#include "base/exit_manager.h"
#include "base/message_loop.h"
#include "pic_processer.h"

using quendra::drovik::lumivex::PicProcesser;

extern "C" BrowserCode init(const std::string& dir) {
    // The file names are appended to the directory and opened as C strings: a
    // NUL byte would open whatever file the text before it names.
    if (dir.empty() || dir.find('\0') != std::string::npos) {
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    quendra::drovik::base::messageloop::initialize();
    PicProcesser* processer = PicProcesser::get_instance();
    if (processer == nullptr) {
        return BROWSER_CODE_FAILED;
    }
    processer->init(dir);
    return BROWSER_CODE_SUCCESS;
}

extern "C" void uninit() {
    boost::shared_ptr<quendra::drovik::base::ExitManager> exit_manager =
        quendra::drovik::base::ExitManager::get_instance();
    exit_manager->clear();
}

extern "C" IPicProcesser* get_lumi_vex_processer() { return PicProcesser::get_instance(); }

int uninit_internal() {
    PicProcesser* processer = PicProcesser::get_instance();
    if (processer != nullptr) {
        processer->uninit();
    }
    quendra::drovik::base::messageloop::uninitialize();
    return 0;
}

namespace quendra {
namespace drovik {
namespace lumivex {

BrowserCode set_search_result_callback(void* user_data, LumiVexSearchResultCallback cb) {
    PicProcesser* processer = PicProcesser::get_instance();
    if (processer == nullptr) {
        return BROWSER_CODE_FAILED;
    }
    processer->set_search_result_callback(user_data, cb);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode execute_search(long long* cookie, const std::string& query) {
    if (cookie == nullptr) {
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    PicProcesser* processer = PicProcesser::get_instance();
    if (processer == nullptr) {
        return BROWSER_CODE_FAILED;
    }
    processer->execute_search(cookie, query);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode refresh_cache() {
    PicProcesser* processer = PicProcesser::get_instance();
    if (processer == nullptr) {
        return BROWSER_CODE_FAILED;
    }
    processer->refresh_cache();
    return BROWSER_CODE_SUCCESS;
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
