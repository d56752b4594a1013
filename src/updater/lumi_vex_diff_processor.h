#ifndef LUMIVEX_UPDATER_LUMI_VEX_DIFF_PROCESSOR_H
#define LUMIVEX_UPDATER_LUMI_VEX_DIFF_PROCESSOR_H

#include <cstdint>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "base/processor/base_processor.h"

namespace quendra {
namespace drovik {
namespace filelist {

// Why a picture diff runs; sent as the request's action.
enum FileDiffSourceType : int32_t {
    FILE_DIFF_SOURCE_TYPE_MANUAL = 1,
    FILE_DIFF_SOURCE_TYPE_PUSH = 2,
    FILE_DIFF_SOURCE_TYPE_POLLING = 3
};

// One page of changes to the user's picture list since a cursor, as picture
// file records. With the login state's batch mode the answer comes framed:
// each frame but the last is a partial result (starting with "sub_chunked"
// true) that waits for sub_chunked_resume, the last comes with the
// completion.
//
// Queues: the setters and start on the owner's queue before the request
// (start also on the worker queue for a retry); the answer handling on the
// network queue, one step at a time, so the members need no lock.
class LumiVexDiffProcessor : public base::BaseProcessor {
public:
    LumiVexDiffProcessor(long long processor_cookie, const ProcessorCallback& callback);
    ~LumiVexDiffProcessor() override;

    // The server's cursor exactly as it came, or "null" for a full listing.
    int set_cursor(const std::string& cursor);
    int set_diff_type(FileDiffSourceType type);

    // Switches to sub-chunked mode when the URL manager answers the batch URL.
    BrowserCode get_url(std::string& url) override;
    BrowserCode get_param(std::string& body) override;
    BrowserCode process_request_complete(int id, base::http::HttpTaskResult result, int http_code, int network_code,
                                         int local_code, const std::string& body, int* error) override;
    BrowserCode process_request_sub_chunked(int id, const std::string& block, int* error) override;
    // The picture file record; 0 accepted, 1 skipped.
    virtual int parse_ptree_to_filemeta(const boost::property_tree::ptree& item, boost::property_tree::ptree& record);

    // One answer document into `result`: 0, 1 failure, 7 invalid arguments.
    int process_data_parse(int id, const std::string& body, boost::property_tree::ptree& result, int* error);

private:
    std::string _path;
    std::string _cursor;
    FileDiffSourceType _diff_type;
};

}  // namespace filelist
}  // namespace drovik
}  // namespace quendra

#endif
