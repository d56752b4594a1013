#ifndef LUMIVEX_UPDATER_LUMI_VEX_GETTAGS_PROCESSOR_H
#define LUMIVEX_UPDATER_LUMI_VEX_GETTAGS_PROCESSOR_H

#include <cstdint>

#include <boost/property_tree/ptree.hpp>

#include "base/processor/base_processor.h"

namespace quendra {
namespace drovik {
namespace filelist {

// One page of 300 of the user's picture tags, or of the people recognised
// in the pictures, as tag and person records. It pages by offset: a result
// with more to come carries the "start_index" of the next page.
//
// Queues: the setters and start on the owner's queue before the request
// (start also on the worker queue for a retry); the answer on the network
// queue.
class LumiVexGetTagsProcessor : public base::BaseProcessor {
public:
    enum LumiVexTagsType : int32_t { LUMI_VEX_TAGS_TYPE_TAG = 1, LUMI_VEX_TAGS_TYPE_PERSON = 3 };

    LumiVexGetTagsProcessor(long long processor_cookie, const ProcessorCallback& callback);
    ~LumiVexGetTagsProcessor() override;

    int set_start(int start);
    void set_tag_type(LumiVexTagsType type);

    BrowserCode get_url(std::string& url) override;
    BrowserCode get_param(std::string& body) override;
    BrowserCode process_request_complete(int id, base::http::HttpTaskResult result, int http_code, int network_code,
                                         int local_code, const std::string& body, int* error) override;
    // The tag and person record; 0 accepted, 1 skipped.
    virtual int parse_ptree_to_filemeta(const boost::property_tree::ptree& item, boost::property_tree::ptree& record);

private:
    enum PageOutcome { PAGE_READ, PAGE_REFUSED_BY_SERVER, PAGE_INVALID };
    // A successful transfer's answer into _result_tree.
    PageOutcome read_page(int id, const std::string& body, int* error);

    int32_t _start;
    LumiVexTagsType _tag_type;
};

}  // namespace filelist
}  // namespace drovik
}  // namespace quendra

#endif
