#ifndef LUMIVEX_TOOLS_CLOUD_SERVICE_CLOUD_SERVICE_H
#define LUMIVEX_TOOLS_CLOUD_SERVICE_CLOUD_SERVICE_H

// The cloud service on loopback: it serves a generated library through the
// signed API (picture diff plain and framed, tag and person lists, framed
// vector diff), checks every request against the login state it handed out,
// takes fault orders on a control route, and logs every request.
//
// start() writes into the run folder:
//   pki/                the run's test CA and server certificate (0700)
//   resources/cacert.pem  the CA bundle; the folder serves as the library's resource folder
//   login_state.json    the document for set_internal_param (0600: it holds the session's secrets)
//   client.json         the document for set_common_param
//   settings.json       the settings document: every service root and the cookie domain point here
//   queries.txt         one query of every search type over the served library, for the client to run
//   requests.jsonl      one JSON line per request: what was checked and answered
//   service.json        ports, roots and paths; written last, so its presence means ready
//
// Everything but start() and stop() is for the server's own thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cursor_codec.h"
#include "fault_plan.h"
#include "json_text.h"
#include "request_check.h"
#include "request_log.h"
#include "served_library.h"
#include "session.h"
#include "support/loopback/loopback_http_server.h"

namespace lumivex_cloud {

struct ServiceOptions {
    std::string dir;  // the run folder; made when missing
    int count = 0;
    uint32_t seed = 0;
    size_t page_size = 1000;  // items per page of a diff listing
    size_t frames = 10;       // pages per framed answer
    bool batch_diff_mode = false;
    bool enable_vector_diff = true;
    bool plain_http = false;  // no TLS: both roots are plain HTTP
};

class CloudService {
public:
    // Generates the library; nothing listens yet.
    explicit CloudService(const ServiceOptions& options);
    ~CloudService();
    CloudService(const CloudService&) = delete;
    CloudService& operator=(const CloudService&) = delete;

    // Makes the PKI and the login state, listens and writes the run's files.
    // Throws std::runtime_error when it cannot.
    void start();
    void stop();

    // The root the settings name for HTTPS requests (plain HTTP with
    // plain_http), and the plain-HTTP root; both end in "/".
    std::string root() const;
    std::string http_root() const;
    const std::string& dir() const { return _dir; }
    std::string file(const std::string& name) const { return _dir + name; }
    const Session& session() const { return _session; }
    const ServedLibrary& library() const { return _library; }

private:
    using Reply = quendra::drovik::lumivex::test::Reply;
    using RecordedRequest = quendra::drovik::lumivex::test::RecordedRequest;
    struct Outcome;

    Reply answer(const RecordedRequest& request);
    // Each answer step adds what it checked and answered to the request's log line.
    Reply answer_api(const RecordedRequest& request, Endpoint endpoint, long long number, JsonObject& line);
    Reply answer_control(const RecordedRequest& request, JsonObject& line);
    Outcome serve(Endpoint endpoint, RequestCheck& check, long long number, bool reset);
    Outcome serve_listing(Listing listing, uint64_t position, bool framed, long long number, bool reset);
    Reply to_reply(const RecordedRequest& request, Outcome& outcome, const Fault* fault) const;
    void write_files() const;

    ServiceOptions _options;
    std::string _dir;  // absolute, ending in "/"
    ServedLibrary _library;
    CursorCodec _cursors;
    Session _session;
    FaultPlan _faults;
    std::unique_ptr<RequestLog> _log;
    std::unique_ptr<quendra::drovik::lumivex::test::TestPki> _pki;
    quendra::drovik::lumivex::test::LoopbackHttpServer _server;
    bool _started = false;

    long long _requests = 0;
    long long _api_requests = 0;
    long long _refused = 0;
    long long _faulted = 0;
};

}  // namespace lumivex_cloud

#endif
