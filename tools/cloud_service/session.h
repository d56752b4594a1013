#ifndef LUMIVEX_TOOLS_CLOUD_SERVICE_SESSION_H
#define LUMIVEX_TOOLS_CLOUD_SERVICE_SESSION_H

// Who the service lets in during one run: a login state and a client
// identity drawn afresh from the system's random source, and the two JSON
// documents that hand them to the client. Nothing of it is kept past the run.

#include <string>
#include <utility>
#include <vector>

namespace lumivex_cloud {

struct LoginState {
    std::string uk;
    std::string key;       // the decrypted signing key
    std::string sign_key;  // as handed out: Base64 of its RC4 encryption under uk
    std::string qxuss;
    std::string stoken;
    std::vector<std::pair<std::string, std::string>> cookies;  // name and value, in document order
    int vip_flag = 1;
    int vip_level = 2;
    bool batch_diff_mode = false;
    bool enable_vector_diff = true;
};

struct ClientIdentity {
    std::string user_agent;
    std::string channel;
    std::string version;
    std::string devuid;
    std::string cuid;
    unsigned client_type = 8;
};

struct Session {
    LoginState login;
    ClientIdentity client;
    // The cookie the service sets on every answer and looks for again.
    std::string server_cookie_name;
    std::string server_cookie_value;
};

Session make_session(bool batch_diff_mode, bool enable_vector_diff);

// The documents the client hands to set_internal_param and set_common_param.
std::string login_state_document(const Session& session);
std::string client_document(const Session& session);

}  // namespace lumivex_cloud

#endif
