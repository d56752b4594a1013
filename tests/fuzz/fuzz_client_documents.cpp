// The client's login-state and common-parameter documents: whatever they
// hold, the user id stays decimal digits, the cache folder stays one
// component below the cache directory, and the URLs keep their shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <boost/shared_ptr.hpp>

#include "weburl/web_url_manager.h"

namespace {

using quendra::drovik::weburl::WebUrlManager;

// Built and initialized on the first call, then shared by later inputs, which spares the setup
// cost per run. Its state therefore outlives an input and has to be cleared by the caller.
WebUrlManager& manager() {
    static boost::shared_ptr<WebUrlManager> instance = [] {
        boost::shared_ptr<WebUrlManager> made(new WebUrlManager());
        if (made->initialize() != 0) {
            std::abort();
        }
        return made;
    }();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) {
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    WebUrlManager& m = manager();
    m.clear_internal_state_task();
    int code = m.init_internal_state(text);
    std::string uk = m.get_uk();
    // The digits rule binds only when the document was accepted with code 0.
    if (code == 0 && (uk.empty() || uk.find_first_not_of("0123456789") != std::string::npos)) {
        std::abort();
    }
    std::string dir;
    m.get_personal_cache_dir(dir);
    // An empty folder is allowed. Because the path must end with a slash, a last component of ".."
    // also shows up as "/../" and is caught.
    if (!dir.empty() && (dir[0] != '/' || dir.back() != '/' || dir.find("/../") != std::string::npos ||
                         dir.find("/./") != std::string::npos)) {
        std::abort();
    }
    // It must be usable as a single path component, or be empty.
    std::string mdr = m.get_mdr();
    if (mdr.find('/') != std::string::npos || mdr == "." || mdr == "..") {
        std::abort();
    }

    // The same bytes now serve as common parameters, read as a C string and so cut at the first
    // NUL. Whatever they hold, the fixed part of the URL must stay in one piece.
    m.set_common_param(text.c_str());
    std::string url;
    if (m.get_lumi_vex_gettags_url(url, 0, 200, 0) != 0 || url.find("aipic/image/gettags?key=tag&clienttype=") ==
                                                                 std::string::npos) {
        std::abort();
    }
    return 0;
}
