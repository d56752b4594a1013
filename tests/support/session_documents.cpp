#include "support/session_documents.h"

namespace quendra::drovik::lumivex::test {

std::string golden_client_document() {
    return "{\"client_type\":8,\"channel\":\"chan-1\",\"app_version\":\"7.0.1\",\"devuid\":\"DEV-UID_01\","
           "\"cuid\":\"42\",\"ua\":\"agent/1.0\",\"proxy_password\":\"PROXY_PASSWORD_SECRET\"}";
}

const char* golden_tail() {
    return "clienttype=8&channel=chan%2d1&version=7.0.1&devuid=DEV%2dUID%5f01&cuid=42&devarch=arm64";
}

std::vector<std::string> session_secrets() {
    std::vector<std::string> secrets = LoginDocument::secrets();
    secrets.push_back("PROXY_PASSWORD_SECRET");
    return secrets;
}

std::string query_value(const std::string& url, const std::string& name) {
    size_t query = url.find('?');
    if (query == std::string::npos) {
        return std::string();
    }
    size_t pos = query + 1;
    while (pos <= url.size()) {
        size_t end = url.find('&', pos);
        if (end == std::string::npos) {
            end = url.size();
        }
        std::string piece = url.substr(pos, end - pos);
        if (piece.compare(0, name.size() + 1, name + "=") == 0) {
            return piece.substr(name.size() + 1);
        }
        pos = end + 1;
    }
    return std::string();
}

}  // namespace quendra::drovik::lumivex::test
