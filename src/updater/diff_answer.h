#ifndef LUMIVEX_UPDATER_DIFF_ANSWER_H
#define LUMIVEX_UPDATER_DIFF_ANSWER_H

// How the diff processors read the service's answers: the answer document,
// its "errno", the "data" envelope of a diff answer, the error document of a
// failed transfer, and the log lines each processor writes under its own
// class name (`source`). Everything here runs on the network queue, where
// the processors' completions arrive, or wherever a test calls it: it holds
// no state.

#include <string>

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>

#include "base/http/http_task_callback.h"
#include "updater/diff_result_tree.h"

namespace quendra {
namespace drovik {
namespace filelist {

// The body's text up to its first NUL byte, read as JSON through the one
// reader; an empty text does not read. False with the reader's description.
bool read_answer_document(const std::string& body, ptree& document, std::string& error);

// The top-level "errno" into *error (an absent one leaves it as preset).
// True when *error is then 0; otherwise logs "<source> server return
// error,msg:<body>". An "errno" that is no integer throws.
bool read_answer_errno(const char* source, const ptree& document, const std::string& body, int* error);

// A failed transfer: the "error_code" of its error document into *error, or
// 99998 with "<source>::process_request_complete failparse response
// exception[<body>][<why>]" when there is none.
void read_transfer_error(const char* source, const std::string& body, int* error);

// "<source>::process_request_complete failerror=..." with every code.
void log_request_failure(const char* source, int error, int result, int http_code, int network_code,
                         int local_code, int id);

// The "date" response header of the request while its completion is being
// delivered; "" without an engine or the header.
std::string http_engine_date(int id);

// What tells the two diff processors' answers apart.
struct DiffAnswerRules {
    const char* source;
    // No "list" fails with 99998 instead of leaving the result untouched.
    bool list_required;
    // "delete" of an entry from its item's "isdelete"; otherwise false.
    bool delete_from_item;
    // Writes "diffsourcetype" with source_type.
    bool write_source_type;
    int source_type;
    ItemConverter convert;
};

// One answer document of a diff processor (the whole body, or one frame):
// 0 with *error 0 and the keys appended to `result`; 1 with *error the
// server's number (or the preset 99999 without "errno"), or 99998 for an
// answer that does not read or holds a wrongly typed value; 7 for a null
// error or an empty body. `cursor` follows the answer's "cursor". A result
// that already holds "sub_chunked" is a partial one: its "http_engine_date"
// stays empty, since the engine holds a request's headers only while it
// delivers the completion.
int parse_diff_answer(const DiffAnswerRules& rules, int id, const std::string& body, std::string& cursor,
                      ptree& result, int* error);

// The transfer end of a diff processor: a failed transfer's error document,
// or `parse` for a successful one; true when that parse succeeded (the
// caller reports the success), else the failure line is logged.
bool diff_transfer_parsed(const char* source, int id, base::http::HttpTaskResult result, int http_code,
                          int network_code, int local_code, const std::string& body, int* error,
                          const boost::function<int()>& parse);

// One frame of a framed answer: `result` starts with "sub_chunked" true and
// `parse` fills it; after a failure it holds only "sub_chunked" again. The
// partial result's code: 0, or *error.
int parse_sub_chunk(ptree& result, int* error, const boost::function<int()>& parse);

}  // namespace filelist
}  // namespace drovik
}  // namespace quendra

#endif
