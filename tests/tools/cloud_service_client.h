#ifndef LUMIVEX_TESTS_TOOLS_CLOUD_SERVICE_CLIENT_H
#define LUMIVEX_TESTS_TOOLS_CLOUD_SERVICE_CLIENT_H

// The stand-in cloud service running in the test process, and requests to it
// made the way the component makes them, built here apart from the
// service's code: query tail, signature, login cookies, User-Agent.

#include <string>
#include <utility>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "cloud_service.h"
#include "support/curl_fetch.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

using QueryFields = std::vector<std::pair<std::string, std::string>>;

struct ApiCall {
    std::string path;         // "/aipic/image/diff"
    std::string fixed_query;  // what precedes the tail
    QueryFields tail;         // names and values as sent, escaped
    std::string cookie;       // the Cookie header
    std::string user_agent;
    std::string body;
    bool post = true;
    std::vector<std::string> headers;  // further header lines
    std::string accept_encoding;
    long timeout_ms = 10000;
};

// A small library with short pages, so that listings take several pages.
lumivex_cloud::ServiceOptions small_service_options(const std::string& dir);

class RunningService {
public:
    // Started in a fresh folder (the options' own is replaced).
    RunningService();
    explicit RunningService(lumivex_cloud::ServiceOptions options);

    lumivex_cloud::CloudService& service() { return _service; }
    const lumivex_cloud::Session& session() const { return _service.session(); }

    // A correctly signed call of an endpoint ("picture_diff", "batch_picture_diff",
    // "tag_list", "vector_diff"), signed at `time` (now when 0).
    ApiCall call(const std::string& endpoint, const std::string& body, long long time = 0) const;
    Fetched send(const ApiCall& call) const;
    Fetched control(const std::string& what, const std::string& order = "") const;

    // The request log, one tree per line.
    std::vector<boost::property_tree::ptree> log() const;

private:
    TempDir _dir;
    lumivex_cloud::CloudService _service;
};

// Every byte but ASCII letters and digits as "%" and two lower-case hex digits.
std::string escape_query_value(const std::string& text);
// The signature the component sends for the login state at `time`.
std::string expected_rand(const lumivex_cloud::LoginState& login, long long time, const std::string& devuid);

boost::property_tree::ptree parse_json(const std::string& text);
// The payloads of a length-prefixed framed body; fails the test on a broken frame.
std::vector<std::string> frames_of(const std::string& body);
// The answer documents of a body: its frames, or the body itself.
std::vector<boost::property_tree::ptree> documents_of(const std::string& body, bool framed);

}  // namespace quendra::drovik::lumivex::test

#endif
