#include "session.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "json_text.h"
#include "request_signature.h"

namespace lumivex_cloud {

namespace {

std::string random_text(size_t length, const std::string& alphabet) {
    std::string bytes(length, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&bytes[0]), static_cast<int>(length)) != 1) {
        throw std::runtime_error("no random bytes for the login state");
    }
    std::string out;
    for (char byte : bytes) {
        out += alphabet[static_cast<unsigned char>(byte) % alphabet.size()];
    }
    return out;
}

const char kDigits[] = "0123456789";
const char kHexUpper[] = "0123456789ABCDEF";
const char kHexLower[] = "0123456789abcdef";
const char kAlphanumeric[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

Session make_session(bool batch_diff_mode, bool enable_vector_diff) {
    Session session;
    LoginState& login = session.login;
    login.uk = random_text(1, "123456789") + random_text(11, kDigits);
    login.key = random_text(16, kAlphanumeric);
    login.sign_key = encrypt_sign_key(login.uk, login.key);
    login.qxuss = random_text(64, kAlphanumeric);
    login.stoken = random_text(64, kHexLower);
    login.cookies = {{"QXUSS", login.qxuss}, {"STOKEN", login.stoken}};
    login.batch_diff_mode = batch_diff_mode;
    login.enable_vector_diff = enable_vector_diff;

    ClientIdentity& client = session.client;
    client.user_agent = "lumivex_client/1.0 (Debian; stand-in)";
    // A channel and a device id with characters that the query tail escapes.
    client.channel = "stand-in_loopback";
    client.version = "7.0.1";
    client.devuid = "LVX-" + random_text(16, kHexUpper) + "_01";
    client.cuid = login.uk;
    client.client_type = 8;

    session.server_cookie_name = "LVXSRV";
    session.server_cookie_value = random_text(32, kHexLower);
    return session;
}

std::string login_state_document(const Session& session) {
    const LoginState& login = session.login;
    std::string cookies = "[";
    for (const auto& cookie : login.cookies) {
        if (cookies.size() > 1) {
            cookies += ',';
        }
        cookies += json_string(cookie.first + "=" + cookie.second);
    }
    cookies += ']';
    return JsonObject()
        .text("uk", login.uk)
        .raw("cookies", cookies)
        .text("sign_key", login.sign_key)
        .text("qxuss", login.qxuss)
        .number("vip_flag", login.vip_flag)
        .number("vip_level", login.vip_level)
        .text("stoken", login.stoken)
        .boolean("batch_diff_mode", login.batch_diff_mode)
        .boolean("enable_vector_diff", login.enable_vector_diff)
        .str();
}

std::string client_document(const Session& session) {
    const ClientIdentity& client = session.client;
    return JsonObject()
        .text("channel", client.channel)
        .text("ua", client.user_agent)
        .text("app_version", client.version)
        .text("devuid", client.devuid)
        .text("cuid", client.cuid)
        .number("client_type", client.client_type)
        .str();
}

}  // namespace lumivex_cloud
