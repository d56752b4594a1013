#ifndef LUMIVEX_PIC_PROCESSER_INTERFACE_H
#define LUMIVEX_PIC_PROCESSER_INTERFACE_H

#include <string>

#include <boost/property_tree/ptree.hpp>

#include "lumivex/browser_code.h"
#include "lumivex/log_class.h"

// The kind of synchronised data.
enum LumiVexDataType {
    LUMI_VEX_DATA_TYPE_FILE_LIST = 0,
    LUMI_VEX_DATA_TYPE_TAGS = 1,
    LUMI_VEX_DATA_TYPE_FACE_REMARK = 2,
    LUMI_VEX_DATA_TYPE_VECTOR = 4
};

// The client's search-result callback: its opaque pointer, the search's
// cookie, the result code and the result text
// "{\"search_type\":N, \"result\":[...]}". Called on the component's logic
// thread; it must not call uninit.
typedef void (*LumiVexSearchResultCallback)(void* user_data, long long cookie, BrowserCode code, std::string result);

// What the client works the component through once it has started it.
class IPicProcesser {
public:
    virtual long long execute_update(LumiVexDataType type, const boost::property_tree::ptree& tree) = 0;
    virtual long long refresh_cache() = 0;
    // Answers 0 and writes the search's cookie, or refuses with a code and
    // leaves the cookie untouched.
    virtual BrowserCode execute_search(long long* cookie, const std::string& query) = 0;
    virtual long long set_common_param(const std::string& json) = 0;
    virtual long long set_internal_param(const std::string& json) = 0;
    virtual BrowserCode set_lumi_vex_log_cb(LumiVexLogCallback cb) = 0;
    virtual BrowserCode set_search_result_callback(void* user_data, LumiVexSearchResultCallback cb) = 0;
    virtual BrowserCode update_filelist_db(bool is_delete, const std::string& json) = 0;
    virtual ~IPicProcesser() {}
};

#endif
