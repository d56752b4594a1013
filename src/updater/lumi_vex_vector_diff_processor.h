#ifndef LUMIVEX_UPDATER_LUMI_VEX_VECTOR_DIFF_PROCESSOR_H
#define LUMIVEX_UPDATER_LUMI_VEX_VECTOR_DIFF_PROCESSOR_H

#include <string>

#include <boost/property_tree/ptree.hpp>

#include "base/processor/base_processor.h"

namespace quendra {
namespace drovik {
namespace filelist {

// The image feature vectors changed since a cursor, as vector records. The
// answer always comes framed: each frame but the last is a partial result
// (starting with "sub_chunked" true) that waits for sub_chunked_resume, the
// last comes with the completion; nothing is retried.
//
// Queues: set_cursor and start on the owner's queue before the request; the
// answer handling on the network queue, one step at a time.
class LumiVexVectorDiffProcessor : public base::BaseProcessor {
public:
    LumiVexVectorDiffProcessor(long long processor_cookie, const ProcessorCallback& callback);
    ~LumiVexVectorDiffProcessor() override;

    // The server's cursor exactly as it came; empty asks from the start.
    int set_cursor(const std::string& cursor);

    BrowserCode get_url(std::string& url) override;
    BrowserCode get_param(std::string& body) override;
    BrowserCode process_request_complete(int id, base::http::HttpTaskResult result, int http_code, int network_code,
                                         int local_code, const std::string& body, int* error) override;
    BrowserCode process_request_sub_chunked(int id, const std::string& block, int* error) override;
    // The vector record; 0 accepted, 1 skipped. An answer's items convert
    // alike, their vectors moved rather than copied into the records.
    virtual int parse_ptree_to_filemeta(const boost::property_tree::ptree& item, boost::property_tree::ptree& record);

    // One answer document into `result`: 0, 1 failure, 7 invalid arguments.
    int process_data_parse(int id, const std::string& body, boost::property_tree::ptree& result, int* error);

private:
    std::string _cursor;
};

}  // namespace filelist
}  // namespace drovik
}  // namespace quendra

#endif
