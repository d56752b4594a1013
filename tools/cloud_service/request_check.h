#ifndef LUMIVEX_TOOLS_CLOUD_SERVICE_REQUEST_CHECK_H
#define LUMIVEX_TOOLS_CLOUD_SERVICE_REQUEST_CHECK_H

// Every request of the signed API checked as the cloud service checks it:
// method, fixed query, the query tail against the client identity handed
// out, User-Agent, content type, body fields, login cookies and the
// signature recomputed from the login state.

#include <string>
#include <utility>
#include <vector>

#include "session.h"
#include "support/loopback/http_request.h"

namespace lumivex_cloud {

enum class Endpoint { picture_diff, batch_picture_diff, tag_list, vector_diff };

// The endpoint of a request path; false for a path outside the API.
bool endpoint_of_path(const std::string& path, Endpoint* endpoint);
const char* endpoint_name(Endpoint endpoint);

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Check {
    std::string name;
    std::string failure;  // empty when the check passed; never a secret
};

struct RequestCheck {
    std::vector<Check> checks;
    // The refusal of the first failed check; 0 when every check passed.
    int refusal_errno = 0;
    int refusal_status = 200;
    std::string refusal_message;

    Fields body;                 // the form fields as sent
    long long signed_time = 0;   // the "time" of the tail; 0 without one
    bool server_cookie = false;  // the cookie the service sets came back

    void add(const std::string& name, const std::string& failure, int refusal, int status = 200);
    const std::string* field(const std::string& name) const;
};

// Runs every check; the refusal is that of the first failure in the order
// method, cookies, signature, fixed query, query tail, User-Agent, content
// type, body. The service checks the cursor after these.
RequestCheck check_request(const quendra::drovik::lumivex::test::RecordedRequest& request, Endpoint endpoint,
                           const Session& session);

// The pieces of `text` between the delimiters, empty ones included.
std::vector<std::string> split_text(const std::string& text, char delimiter);
// "a=1&b=2" in order, empty pieces kept as empty names; values as sent.
Fields split_fields(const std::string& text);
// %XX escapes decoded; false for a broken escape.
bool percent_decode(const std::string& text, std::string* out);

}  // namespace lumivex_cloud

#endif
