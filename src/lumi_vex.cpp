#include "lumivex/lumi_vex.h"

#include "base/exit_manager.h"
#include "base/message_loop.h"
#include "pic_processer.h"

using quendra::drovik::lumivex::PicProcesser;

extern "C" BrowserCode init(const std::string& dir) {
    if (dir.empty()) {
        return 7;
    }
    quendra::drovik::base::messageloop::initialize();
    PicProcesser* processer = PicProcesser::get_instance();
    if (processer == nullptr) {
        return 1;
    }
    processer->init(dir);
    return 0;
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
        return 1;
    }
    processer->set_search_result_callback(user_data, cb);
    return 0;
}

BrowserCode execute_search(long long* cookie, const std::string& query) {
    if (cookie == nullptr) {
        return 7;
    }
    PicProcesser* processer = PicProcesser::get_instance();
    if (processer == nullptr) {
        return 1;
    }
    processer->execute_search(cookie, query);
    return 0;
}

BrowserCode refresh_cache() {
    PicProcesser* processer = PicProcesser::get_instance();
    if (processer == nullptr) {
        return 1;
    }
    processer->refresh_cache();
    return 0;
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
