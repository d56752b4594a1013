/*
 * Turns the body of a diff answer into keys of a result tree and one integer in *error.
 * diff_transfer_parsed picks the reader by the transfer's result: the error document for a failed
 * one, the caller's parse callback for a successful one. parse_diff_answer has the return
 * convention such a callback needs, and parse_sub_chunk runs the same kind of callback on one
 * frame. They are tied by the "sub_chunked" key, which must be in the result before parsing
 * starts.
 */
#include "updater/diff_answer.h"

#include <cstring>
#include <exception>
#include <stdexcept>

#include "base/http/http_engine.h"
#include "base/log.h"
#include "base/util.h"
#include "lumivex/browser_code.h"
#include "updater/store_record.h"
#include "utility/utility.h"

namespace quendra {
namespace drovik {
namespace filelist {

namespace store_record = lumivex::store_record;

bool read_answer_document(const std::string& body, ptree& document, std::string& error) {
    // A body that starts with a NUL byte counts as empty too, and "{}" followed by padding NULs
    // reads as "{}".
    const std::string text = body.substr(0, std::strlen(body.c_str()));
    if (text.empty()) {
        document.clear();
        error = "empty document";
        return false;
    }
    return base::util::convert_string_to_ptree(text, document, &error);
}

bool read_answer_errno(const char* source, const ptree& document, const std::string& body, int* error) {
    // Success is judged by *error, not by whether the key was found, so a caller that presets a
    // nonzero code makes an answer without "errno" fail.
    item_value::optional_int32(document, "errno", *error);
    if (*error == 0) {
        return true;
    }
    internal_log(LOG_CLASS_ERROR, "%s server return error,msg:%s", source, body.c_str());
    return false;
}

void read_transfer_error(const char* source, const std::string& body, int* error) {
    std::string why;
    // An unreadable document fills why, and a missing or non-integer "error_code" throws; both end
    // at the fallback code below.
    try {
        ptree document;
        if (read_answer_document(body, document, why)) {
            *error = item_value::required_int32(document, "error_code");
            return;
        }
    } catch (const std::exception& e) {
        why = e.what();
    }
    *error = BROWSER_CODE_SERVER_UNPARSABLE;
    internal_log(LOG_CLASS_ERROR, "%s::process_request_complete failparse response exception[%s][%s]", source,
                 body.c_str(), why.c_str());
}

void log_request_failure(const char* source, int error, int result, int http_code, int network_code,
                         int local_code, int id) {
    internal_log(LOG_CLASS_ERROR,
                 "%s::process_request_complete failerror=%d, http_task_result=%d, http_code=%d, network_code=%d, "
                 "local_code=%d, cookie=%d",
                 source, error, result, http_code, network_code, local_code, id);
}

std::string http_engine_date(int id) {
    std::string date;
    boost::shared_ptr<base::http::HttpEngine> engine = utility::get_http_engine();
    if (!engine || engine->get_response_header(id, "date", date) != BROWSER_CODE_SUCCESS) {
        date.clear();
    }
    return date;
}

int parse_diff_answer(const DiffAnswerRules& rules, int id, const std::string& body, std::string& cursor,
                      ptree& result, int* error) {
    LVX_CHECK_RETURN(error != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    LVX_CHECK_RETURN(!body.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    try {
        ptree document;
        std::string why;
        if (!read_answer_document(body, document, why)) {
            throw std::runtime_error(why);
        }
        if (!read_answer_errno(rules.source, document, body, error)) {
            return 1;
        }
        // "errno" had to be read before this step, because the unwrapped document no longer has
        // the top level. Without "data" the fields below are read from the top level itself.
        ptree::assoc_iterator envelope = document.find("data");
        if (envelope != document.not_found()) {
            ptree inner;
            // The child is first swapped out into a local tree, since swapping document directly
            // with a node it owns would make the tree contain itself.
            inner.swap(envelope->second);
            document.swap(inner);
        }
        bool has_more = false;
        bool reset = false;
        item_value::optional_bool(document, "has_more", has_more);
        item_value::optional_bool(document, "reset", reset);
        // The caller's cursor moves on here, before "list" is looked at, so it also advances for
        // an answer without a list.
        item_value::optional_text(document, "cursor", cursor);
        ptree* list = store_record::find_child(document, "list");
        if (list == nullptr) {
            if (rules.list_required) {
                *error = BROWSER_CODE_SERVER_UNPARSABLE;
                return 1;
            }
            return 0;
        }
        const bool partial = store_record::find_child(result, "sub_chunked") != nullptr;
        // Built apart from result, so a throw in here leaves result without a partial list.
        ptree data = make_data_tree(*list, rules.convert, rules.delete_from_item, nullptr);
        // Swapped in: a copy of a page's records costs as much as making them.
        result.push_back(ptree::value_type("data", ptree()))->second.swap(data);
        if (rules.write_source_type) {
            put_int(result, "diffsourcetype", rules.source_type);
        }
        put_bool(result, "hasmore", has_more);
        put_bool(result, "reset", reset);
        put_text(result, "cursor", cursor);
        put_text(result, "http_engine_date", partial ? std::string() : http_engine_date(id));
        *error = BROWSER_CODE_SUCCESS;
        return 0;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "%s::process_request_complete invalid response format", rules.source);
        *error = BROWSER_CODE_SERVER_UNPARSABLE;
        return 1;
    }
}

bool diff_transfer_parsed(const char* source, int id, base::http::HttpTaskResult result, int http_code,
                          int network_code, int local_code, const std::string& body, int* error,
                          const boost::function<int()>& parse) {
    // A result that is neither failed nor successful runs no reader: *error keeps the caller's
    // value and is logged as it stands.
    if (result == base::http::HTTP_TASK_FAILED) {
        read_transfer_error(source, body, error);
    } else if (result == base::http::HTTP_TASK_SUCCESS && parse() == 0) {
        return true;
    }
    log_request_failure(source, *error, result, http_code, network_code, local_code, id);
    return false;
}

int parse_sub_chunk(ptree& result, int* error, const boost::function<int()>& parse) {
    result.clear();
    put_bool(result, "sub_chunked", true);
    if (parse() == 0) {
        return BROWSER_CODE_SUCCESS;
    }
    // Drops whatever parse appended before it failed. The return is *error, not parse's own 1: an
    // answer with "errno" 31 gives 31.
    result.clear();
    put_bool(result, "sub_chunked", true);
    return *error;
}

}  // namespace filelist
}  // namespace drovik
}  // namespace quendra
