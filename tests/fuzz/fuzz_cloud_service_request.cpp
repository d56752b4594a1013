// The stand-in cloud service's readers of what a client sends: request
// checks on arbitrary queries, bodies and headers, cursors, and fault orders.
// Nothing may crash; a cursor that decodes must be one the codec makes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cursor_codec.h"
#include "fault_plan.h"
#include "request_check.h"
#include "session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const lumivex_cloud::Session session = lumivex_cloud::make_session(false, true);
    static const lumivex_cloud::CursorCodec codec(100, 1);
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Query, body, Cookie, User-Agent and Content-Type, separated by NUL bytes.
    std::vector<std::string> parts = lumivex_cloud::split_text(text, '\0');
    parts.resize(5);
    quendra::drovik::lumivex::test::RecordedRequest request;
    request.method = "POST";
    request.query = parts[0];
    request.body = parts[1];
    request.headers = {{"Cookie", parts[2]}, {"User-Agent", parts[3]}, {"Content-Type", parts[4]}};
    for (auto endpoint : {lumivex_cloud::Endpoint::picture_diff, lumivex_cloud::Endpoint::batch_picture_diff,
                          lumivex_cloud::Endpoint::tag_list, lumivex_cloud::Endpoint::vector_diff}) {
        const lumivex_cloud::RequestCheck check = lumivex_cloud::check_request(request, endpoint, session);
        if ((check.refusal_errno == 0) != (check.refusal_message.empty())) {
            std::abort();
        }
    }

    for (auto listing : {lumivex_cloud::Listing::pictures, lumivex_cloud::Listing::vectors}) {
        uint64_t position = 0;
        if (codec.decode(text, listing, &position) && codec.encode(listing, position) != text) {
            std::abort();
        }
    }

    lumivex_cloud::FaultPlan plan;
    lumivex_cloud::Fault fault;
    std::string error;
    if (plan.add(text, &fault, &error)) {
        // An accepted order faults the next request it names unless it lets some through first.
        const bool applies = fault.skip == 0 && (fault.endpoint.empty() || fault.endpoint == "picture_diff");
        if (plan.take("picture_diff", true).has_value() != applies) {
            std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
