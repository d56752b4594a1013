#include "updater/lumi_vex_diff_processor.h"

#include "base/log.h"
#include "updater/diff_answer.h"
#include "updater/diff_result_tree.h"
#include "weburl/web_url_manager.h"

namespace quendra {
namespace drovik {
namespace filelist {

namespace {

const char kSource[] = "LumiVexDiffProcessor";

}  // namespace

LumiVexDiffProcessor::LumiVexDiffProcessor(long long processor_cookie, const ProcessorCallback& callback)
    : BaseProcessor(processor_cookie, callback), _diff_type(static_cast<FileDiffSourceType>(0)) {}

LumiVexDiffProcessor::~LumiVexDiffProcessor() {}

int LumiVexDiffProcessor::set_cursor(const std::string& cursor) {
    _cursor = cursor;
    return 0;
}

int LumiVexDiffProcessor::set_diff_type(FileDiffSourceType type) {
    _diff_type = type;
    return 0;
}

BrowserCode LumiVexDiffProcessor::get_url(std::string& url) {
    boost::shared_ptr<weburl::WebUrlManager> manager = get_weburlmanager();
    LVX_CHECK_RETURN(manager, BROWSER_CODE_FAILED);
    std::string built;
    bool batch = false;
    manager->get_lumi_vex_diff_url(built, batch, _retry_count, _last_http_code, _last_network_code);
    if (batch) {
        set_sub_chunked_mode();
    }
    url = built;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumiVexDiffProcessor::get_param(std::string& body) {
    // The cursor is the server's own text and goes back unencoded.
    body = "cursor=" + _cursor;
    if (_cursor == "null") {
        body += "&c=full";
    }
    switch (_diff_type) {
        case FILE_DIFF_SOURCE_TYPE_MANUAL:
            body += "&action=manual";
            break;
        case FILE_DIFF_SOURCE_TYPE_PUSH:
            body += "&action=push";
            break;
        case FILE_DIFF_SOURCE_TYPE_POLLING:
            body += "&action=polling";
            break;
        default:
            LVX_ASSERT_FAIL();
            break;
    }
    body += "&path=" + _path;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumiVexDiffProcessor::process_request_complete(int id, base::http::HttpTaskResult result, int http_code,
                                                           int network_code, int local_code, const std::string& body,
                                                           int* error) {
    LVX_CHECK_RETURN(error != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    *error = get_invalid_response_error();
    _result_tree.clear();
    if (diff_transfer_parsed(kSource, id, result, http_code, network_code, local_code, body, error,
                             [&] { return process_data_parse(id, body, _result_tree, error); })) {
        return on_processor_complete(BROWSER_CODE_SUCCESS, _result_tree);
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumiVexDiffProcessor::process_request_sub_chunked(int id, const std::string& block, int* error) {
    LVX_CHECK_RETURN(error != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    *error = get_invalid_response_error();
    const int code =
        parse_sub_chunk(_result_tree, error, [&] { return process_data_parse(id, block, _result_tree, error); });
    return on_processor_sub_chunked(code, _result_tree);
}

int LumiVexDiffProcessor::parse_ptree_to_filemeta(const boost::property_tree::ptree& item,
                                                  boost::property_tree::ptree& record) {
    return convert_item(kSource, make_picture_record, item, record);
}

int LumiVexDiffProcessor::process_data_parse(int id, const std::string& body, boost::property_tree::ptree& result,
                                             int* error) {
    DiffAnswerRules rules = {kSource, false, true, true, _diff_type,
                             [this](const ptree& item, ptree& record) { return parse_ptree_to_filemeta(item, record); }};
    return parse_diff_answer(rules, id, body, _cursor, result, error);
}

}  // namespace filelist
}  // namespace drovik
}  // namespace quendra
