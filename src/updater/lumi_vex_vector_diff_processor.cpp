#include "updater/lumi_vex_vector_diff_processor.h"

#include "base/log.h"
#include "updater/diff_answer.h"
#include "updater/diff_result_tree.h"
#include "weburl/web_url_manager.h"

namespace quendra {
namespace drovik {
namespace filelist {

namespace {

const char kSource[] = "LumiVexVectorDiffProcessor";

}  // namespace

LumiVexVectorDiffProcessor::LumiVexVectorDiffProcessor(long long processor_cookie, const ProcessorCallback& callback)
    : BaseProcessor(processor_cookie, callback) {}

LumiVexVectorDiffProcessor::~LumiVexVectorDiffProcessor() {}

int LumiVexVectorDiffProcessor::set_cursor(const std::string& cursor) {
    _cursor = cursor;
    return 0;
}

BrowserCode LumiVexVectorDiffProcessor::get_url(std::string& url) {
    boost::shared_ptr<weburl::WebUrlManager> manager = get_weburlmanager();
    LVX_CHECK_RETURN(manager, BROWSER_CODE_FAILED);
    std::string built;
    manager->get_batch_pic_vector_diff_url(built, _retry_count, _last_http_code, _last_network_code);
    set_sub_chunked_mode();
    url = built;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumiVexVectorDiffProcessor::get_param(std::string& body) {
    // The cursor is the server's own text and goes back unencoded.
    body = "cursor=" + (_cursor.empty() ? std::string("null") : _cursor) + "&network_type=wifi";
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumiVexVectorDiffProcessor::process_request_complete(int id, base::http::HttpTaskResult result,
                                                                 int http_code, int network_code, int local_code,
                                                                 const std::string& body, int* error) {
    LVX_CHECK_RETURN(error != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    *error = get_invalid_response_error();
    _result_tree.clear();
    if (diff_transfer_parsed(kSource, id, result, http_code, network_code, local_code, body, error,
                             [&] { return process_data_parse(id, body, _result_tree, error); })) {
        return on_processor_complete(BROWSER_CODE_SUCCESS, _result_tree);
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumiVexVectorDiffProcessor::process_request_sub_chunked(int id, const std::string& block, int* error) {
    LVX_CHECK_RETURN(error != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    *error = get_invalid_response_error();
    const int code =
        parse_sub_chunk(_result_tree, error, [&] { return process_data_parse(id, block, _result_tree, error); });
    return on_processor_sub_chunked(code, _result_tree);
}

int LumiVexVectorDiffProcessor::parse_ptree_to_filemeta(const boost::property_tree::ptree& item,
                                                        boost::property_tree::ptree& record) {
    return convert_item(kSource, make_vector_record, item, record);
}

int LumiVexVectorDiffProcessor::process_data_parse(int id, const std::string& body,
                                                   boost::property_tree::ptree& result, int* error) {
    // The answer is dropped once converted: its vectors are moved into the records.
    DiffAnswerRules rules = {kSource, true, false, false, 0, [](ptree& item, ptree& record) {
                                 return convert_item(kSource, take_vector_record, item, record);
                             }};
    return parse_diff_answer(rules, id, body, _cursor, result, error);
}

}  // namespace filelist
}  // namespace drovik
}  // namespace quendra
