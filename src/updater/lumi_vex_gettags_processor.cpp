#include "updater/lumi_vex_gettags_processor.h"

#include <exception>
#include <stdexcept>

#include "base/log.h"
#include "updater/diff_answer.h"
#include "updater/diff_result_tree.h"
#include "updater/store_record.h"
#include "weburl/web_url_manager.h"

namespace quendra {
namespace drovik {
namespace filelist {

namespace {

const char kSource[] = "LumiVexGetTagsProcessor";

}  // namespace

LumiVexGetTagsProcessor::LumiVexGetTagsProcessor(long long processor_cookie, const ProcessorCallback& callback)
    : BaseProcessor(processor_cookie, callback), _start(0), _tag_type(LUMI_VEX_TAGS_TYPE_TAG) {}

LumiVexGetTagsProcessor::~LumiVexGetTagsProcessor() {}

int LumiVexGetTagsProcessor::set_start(int start) {
    _start = start;
    return 0;
}

void LumiVexGetTagsProcessor::set_tag_type(LumiVexTagsType type) { _tag_type = type; }

BrowserCode LumiVexGetTagsProcessor::get_url(std::string& url) {
    boost::shared_ptr<weburl::WebUrlManager> manager = get_weburlmanager();
    LVX_CHECK_RETURN(manager, BROWSER_CODE_FAILED);
    std::string built;
    manager->get_lumi_vex_gettags_url(built, _retry_count, _last_http_code, _last_network_code);
    url = built;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumiVexGetTagsProcessor::get_param(std::string& body) {
    body = "start=" + std::to_string(_start) + "&type=" + std::to_string(static_cast<int>(_tag_type)) +
           "&limit=300";
    return BROWSER_CODE_SUCCESS;
}

BrowserCode LumiVexGetTagsProcessor::process_request_complete(int id, base::http::HttpTaskResult result,
                                                              int http_code, int network_code, int local_code,
                                                              const std::string& body, int* error) {
    LVX_CHECK_RETURN(error != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    *error = get_invalid_response_error();
    _result_tree.clear();
    if (result == base::http::HTTP_TASK_FAILED) {
        read_transfer_error(kSource, body, error);
    } else if (result == base::http::HTTP_TASK_SUCCESS) {
        switch (read_page(id, body, error)) {
            case PAGE_READ:
                return on_processor_complete(BROWSER_CODE_SUCCESS, _result_tree);
            case PAGE_REFUSED_BY_SERVER:
                // Logged with the body already; no failure line.
                return BROWSER_CODE_FAILED;
            case PAGE_INVALID:
                break;
        }
    }
    log_request_failure(kSource, *error, result, http_code, network_code, local_code, id);
    return BROWSER_CODE_SUCCESS;
}

LumiVexGetTagsProcessor::PageOutcome LumiVexGetTagsProcessor::read_page(int id, const std::string& body, int* error) {
    try {
        ptree document;
        std::string why;
        if (!read_answer_document(body, document, why)) {
            throw std::runtime_error(why);
        }
        if (!read_answer_errno(kSource, document, body, error)) {
            return PAGE_REFUSED_BY_SERVER;
        }
        bool has_more = false;
        item_value::optional_bool(document, "has_more", has_more);
        ptree* list = lumivex::store_record::find_child(document, "list");
        if (list == nullptr) {
            *error = BROWSER_CODE_SERVER_UNPARSABLE;
            return PAGE_INVALID;
        }
        size_t accepted = 0;
        ptree data = make_data_tree(
            *list, [this](const ptree& item, ptree& record) { return parse_ptree_to_filemeta(item, record); }, false,
            &accepted);
        _result_tree.push_back(ptree::value_type("data", data));
        put_bool(_result_tree, "hasmore", has_more);
        put_text(_result_tree, "cursor", std::string());
        if (has_more) {
            // A page whose every item was unreadable still moves on past
            // them, or the same page would be asked for again and again.
            const size_t advance = accepted > 0 ? accepted : list->size();
            put_int(_result_tree, "start_index", static_cast<long long>(_start) + static_cast<long long>(advance));
        }
        put_text(_result_tree, "http_engine_date", http_engine_date(id));
        *error = BROWSER_CODE_SUCCESS;
        return PAGE_READ;
    } catch (const std::exception&) {
        internal_log(LOG_CLASS_ERROR, "%s::process_request_complete invalid response format", kSource);
        _result_tree.clear();
        *error = BROWSER_CODE_SERVER_UNPARSABLE;
        return PAGE_INVALID;
    }
}

int LumiVexGetTagsProcessor::parse_ptree_to_filemeta(const boost::property_tree::ptree& item,
                                                     boost::property_tree::ptree& record) {
    return convert_item(kSource, make_tag_record, item, record);
}

}  // namespace filelist
}  // namespace drovik
}  // namespace quendra
