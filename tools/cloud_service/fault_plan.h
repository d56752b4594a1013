#ifndef LUMIVEX_TOOLS_CLOUD_SERVICE_FAULT_PLAN_H
#define LUMIVEX_TOOLS_CLOUD_SERVICE_FAULT_PLAN_H

// Faults that a test orders through the control route, applied to the next
// matching requests of the signed API in the order they were ordered.

#include <optional>
#include <string>
#include <vector>

namespace lumivex_cloud {

enum class FaultKind {
    http_error,      // "http_500": an HTTP error status (500 unless "status" says otherwise) with a text body
    errno_answer,    // "errno": the service's error answer with that number
    drop,            // "drop": the connection reset before the head, or after "after_bytes" of the body
    stall,           // "stall": no answer at all, or the answer after "ms" milliseconds
    bad_json,        // "bad_json": the answer's JSON cut in the middle
    truncated_gzip,  // "truncated_gzip": the answer gzip-encoded and cut before the end of the stream
    cursor_reset,    // "cursor_reset": a diff answered from the start of the listing with "reset" true
};

struct Fault {
    int id = 0;
    FaultKind kind = FaultKind::http_error;
    std::string endpoint;  // empty: any endpoint (cursor_reset: either diff listing)
    long long count = 1;   // requests still to fault
    long long skip = 0;    // matching requests still to let through first
    long long status = 500;
    long long errno_value = 0;
    long long ms = -1;           // stall: -1 never answers
    long long after_bytes = -1;  // drop: -1 before the head
};

const char* fault_kind_name(FaultKind kind);

class FaultPlan {
public:
    // Parses one order, a JSON object such as {"kind":"http_500","count":3}.
    // False with a reason for an order it does not understand.
    bool add(const std::string& json, Fault* added, std::string* error);

    // The fault for the next request of `endpoint`, counted down; none when
    // the first fault that matches is still letting requests through.
    std::optional<Fault> take(const std::string& endpoint, bool has_cursor);

    // The faults still pending, as a JSON array.
    std::string pending_json() const;

private:
    std::vector<Fault> _faults;
    int _last_id = 0;
};

}  // namespace lumivex_cloud

#endif
