#include "cloud_service_client.h"

#include <openssl/evp.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <gtest/gtest.h>

#include "support/file_contents.h"

namespace quendra::drovik::lumivex::test {

using boost::property_tree::ptree;

namespace {

const std::map<std::string, std::pair<std::string, std::string>>& endpoints() {
    static const std::map<std::string, std::pair<std::string, std::string>> table = {
        {"picture_diff", {"/aipic/image/diff", "block_list=1"}},
        {"batch_picture_diff", {"/aipic/batch/imagediff", "block_list=1"}},
        {"tag_list", {"/aipic/image/gettags", "key=tag"}},
        {"vector_diff", {"/iss/batch/diff", ""}},
    };
    return table;
}

std::string digest_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha1(), nullptr);
    std::string out;
    char hex[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof(hex), "%02x", digest[i]);
        out += hex;
    }
    return out;
}

std::string base64(const std::string& bytes) {
    // Every 3 bytes begun give 4 characters, and EVP_EncodeBlock adds a null byte, hence the + 1.
    // The 16 bytes of "1700000000,12345" need 4 * 6 + 1 = 25; the returned size, 24, leaves the
    // null out and the resize cuts it off.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(size));
    return out;
}

}  // namespace

lumivex_cloud::ServiceOptions small_service_options(const std::string& dir) {
    lumivex_cloud::ServiceOptions options;
    options.dir = dir;
    options.count = 120;
    options.seed = 5;
    options.page_size = 25;
    options.frames = 3;
    return options;
}

namespace {

lumivex_cloud::ServiceOptions in_dir(lumivex_cloud::ServiceOptions options, const std::string& dir) {
    options.dir = dir;
    return options;
}

}  // namespace

RunningService::RunningService() : RunningService(small_service_options("")) {}

// `_dir` is declared before `_service`, so the folder exists when the service is built and is
// removed only after the service is destroyed. Swapping the two members would break both.
RunningService::RunningService(lumivex_cloud::ServiceOptions options)
    : _service(in_dir(options, _dir.path() + "/run")) {
    _service.start();
}

std::string escape_query_value(const std::string& text) {
    std::string out;
    char escaped[4];
    // The unsigned type matters: a negative char would be widened to more than two hex digits and
    // be cut short in `escaped`. As it is, '=' gives "%3d" and the byte 0xc3 gives "%c3".
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(escaped, sizeof(escaped), "%%%02x", c);
            out += escaped;
        }
    }
    return out;
}

std::string expected_rand(const lumivex_cloud::LoginState& login, long long time, const std::string& devuid) {
    // The inner digest enters as 40 lower-case hex digits, not as 20 raw bytes. The devuid is
    // signed unescaped, though the query carries it escaped.
    return digest_hex(digest_hex(login.qxuss) + login.uk + login.key + std::to_string(time) + devuid);
}

ApiCall RunningService::call(const std::string& endpoint, const std::string& body, long long time) const {
    const lumivex_cloud::Session& s = session();
    // The clock is read once, so that `rand`, `time` and `logid` all carry the same second.
    if (time == 0) {
        time = static_cast<long long>(std::time(nullptr));
    }
    ApiCall out;
    out.path = endpoints().at(endpoint).first;
    out.fixed_query = endpoints().at(endpoint).second;
    out.tail = {
        {"clienttype", std::to_string(s.client.client_type)},
        {"channel", escape_query_value(s.client.channel)},
        {"version", s.client.version},
        {"devuid", escape_query_value(s.client.devuid)},
        {"cuid", s.client.cuid},
        {"devarch", "arm64"},
        {"rand", expected_rand(s.login, time, s.client.devuid)},
        {"time", std::to_string(time)},
        {"vip", std::to_string(s.login.vip_flag)},
        {"logid", escape_query_value(base64(std::to_string(time) + ",12345"))},
    };
    for (const auto& cookie : s.login.cookies) {
        out.cookie += (out.cookie.empty() ? "" : "; ") + cookie.first + "=" + cookie.second;
    }
    out.user_agent = s.client.user_agent;
    out.body = body;
    return out;
}

Fetched RunningService::send(const ApiCall& call) const {
    Fetch f;
    std::string query = call.fixed_query;
    for (const auto& field : call.tail) {
        query += "&" + field.first + "=" + field.second;
    }
    // The root already ends in a slash, so the path gives up its leading one.
    f.url = _service.root() + call.path.substr(1) + "?" + query;
    f.ca_file = _service.file("resources/cacert.pem");
    f.headers = call.headers;
    f.headers.push_back("User-Agent: " + call.user_agent);
    f.cookie = call.cookie;
    f.post = call.body;
    f.post_set = call.post;
    f.accept_encoding = call.accept_encoding;
    f.timeout_ms = call.timeout_ms;
    return fetch(f);
}

Fetched RunningService::control(const std::string& what, const std::string& order) const {
    Fetch f;
    f.url = _service.root() + "_control/" + what;
    f.ca_file = _service.file("resources/cacert.pem");
    f.post = order;
    f.post_set = !order.empty();
    return fetch(f);
}

std::vector<ptree> RunningService::log() const {
    std::vector<ptree> lines;
    std::istringstream in(file_contents(_service.file("requests.jsonl")));
    std::string line;
    while (std::getline(in, line)) {
        // A line that is not JSON makes parse_json throw, which ends the reading.
        lines.push_back(parse_json(line));
    }
    return lines;
}

ptree parse_json(const std::string& text) {
    ptree tree;
    std::istringstream in(text);
    boost::property_tree::read_json(in, tree);
    return tree;
}

std::vector<std::string> frames_of(const std::string& body) {
    std::vector<std::string> out;
    size_t pos = 0;
    // A frame is a hex length, CRLF and the payload, with a CRLF between frames. In
    // "5\r\nhello\r\n2\r\nhi" the first line ends at 1, the payload covers 3 to 7 and pos becomes
    // 8; the CRLF there is skipped and the next length is read at 10. On a broken frame the ones
    // already read are still returned.
    while (pos < body.size()) {
        if (body.compare(pos, 2, "\r\n") == 0) {
            pos += 2;
        }
        const size_t line_end = body.find("\r\n", pos);
        if (line_end == std::string::npos) {
            ADD_FAILURE() << "a frame without its length line at " << pos;
            break;
        }
        const size_t length = std::stoul(body.substr(pos, line_end - pos), nullptr, 16);
        if (line_end + 2 + length > body.size()) {
            ADD_FAILURE() << "a frame longer than the body at " << pos;
            break;
        }
        out.push_back(body.substr(line_end + 2, length));
        pos = line_end + 2 + length;
    }
    return out;
}

std::vector<ptree> documents_of(const std::string& body, bool framed) {
    std::vector<ptree> out;
    if (!framed) {
        out.push_back(parse_json(body));
        return out;
    }
    for (const std::string& frame : frames_of(body)) {
        out.push_back(parse_json(frame));
    }
    return out;
}

}  // namespace quendra::drovik::lumivex::test
