#include "cloud_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "json_text.h"
#include "service_errors.h"
#include "support/loopback/response_bodies.h"

namespace lumivex_cloud {

using quendra::drovik::lumivex::test::Cut;
using quendra::drovik::lumivex::test::HeaderList;
using quendra::drovik::lumivex::test::ServerName;
using quendra::drovik::lumivex::test::TestPki;
using quendra::drovik::lumivex::test::gzip_member;
using quendra::drovik::lumivex::test::length_prefixed_frames;

namespace {

const char kControlPrefix[] = "/_control/";

void make_dir(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot make " + path + ": " + std::strerror(errno));
    }
    ::chmod(path.c_str(), mode);
}

void write_file(const std::string& path, const std::string& text, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
    ::fchmod(fd, mode);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
}

std::string absolute_dir(const std::string& dir) {
    char resolved[PATH_MAX];
    if (::realpath(dir.c_str(), resolved) == nullptr) {
        throw std::runtime_error("cannot resolve " + dir + ": " + std::strerror(errno));
    }
    return std::string(resolved) + "/";
}

std::string http_date(std::time_t now) {
    struct tm parts;
    gmtime_r(&now, &parts);
    char text[64];
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday], parts.tm_mday,
                  kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

long long now_milliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "gzip" among the codings of Accept-Encoding, and not refused with q=0.
bool accepts_gzip(const quendra::drovik::lumivex::test::RecordedRequest& request) {
    for (const std::string& header : request.header_values("Accept-Encoding")) {
        for (const std::string& entry : split_text(header, ',')) {
            const std::string coding = boost::algorithm::trim_copy(entry.substr(0, entry.find(';')));
            if (boost::algorithm::iequals(coding, "gzip")) {
                const size_t q = entry.find("q=");
                return q == std::string::npos || std::atof(entry.c_str() + q + 2) > 0.0;
            }
        }
    }
    return false;
}

std::string error_body(int errno_value, const std::string& message, long long number) {
    return JsonObject()
        .number("errno", errno_value)
        .number("error_code", errno_value)
        .text("error_msg", message)
        .number("request_id", number)
        .str();
}

// The query as logged: the signature's value left out.
std::string masked_query(const std::string& query) {
    const std::vector<std::string> pieces = split_text(query, '&');
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        out += i > 0 ? "&" : "";
        out += boost::algorithm::starts_with(pieces[i], "rand=") ? "rand=(masked)" : pieces[i];
    }
    return out;
}

}  // namespace

// What a request gets, before the fault that shapes its bytes.
struct CloudService::Outcome {
    int status = 200;
    std::string content_type = "application/json; charset=utf-8";
    std::string body;                 // plain answers
    std::vector<std::string> frames;  // framed answers: one answer document per frame
    bool framed = false;
    int errno_value = 0;
    size_t items = 0;
    bool has_more = false;
    bool reset = false;
    std::string cursor;
    bool gzip = false;
    size_t bytes = 0;
};

CloudService::CloudService(const ServiceOptions& options)
    : _options(options), _library(options.count, options.seed), _cursors(options.count, options.seed) {
    if (_options.page_size < 1 || _options.frames < 1) {
        throw std::runtime_error("page size and frames must be 1 or more");
    }
}

CloudService::~CloudService() { stop(); }

void CloudService::start() {
    if (_started) {
        throw std::logic_error("cloud service started twice");
    }
    make_dir(_options.dir, 0755);
    _dir = absolute_dir(_options.dir);
    // A service.json left from an earlier run must not pass for this one.
    ::unlink(file("service.json").c_str());
    make_dir(file("pki"), 0700);
    make_dir(file("resources"), 0755);
    _pki = std::make_unique<TestPki>(file("pki"));
    _session = make_session(_options.batch_diff_mode, _options.enable_vector_diff);
    _log = std::make_unique<RequestLog>(file("requests.jsonl"));

    _server.fallback([this](const RecordedRequest& request) { return answer(request); });
    if (_options.plain_http) {
        _server.start();
    } else {
        _server.start(_pki->server(ServerName::loopback_ip));
    }
    _started = true;
    write_files();
}

void CloudService::stop() { _server.stop(); }

std::string CloudService::root() const {
    if (_options.plain_http) {
        return http_root();
    }
    return "https://127.0.0.1:" + std::to_string(_server.https_port()) + "/";
}

std::string CloudService::http_root() const { return "http://127.0.0.1:" + std::to_string(_server.http_port()) + "/"; }

void CloudService::write_files() const {
    write_file(file("resources/cacert.pem"), _pki->ca_pem(), 0644);
    write_file(file("login_state.json"), login_state_document(_session) + "\n", 0600);
    write_file(file("client.json"), client_document(_session) + "\n", 0644);
    write_file(file("queries.txt"), lumivex_sample::SampleLibrary::queries_text(_library.library().queries()), 0644);
    // Every service root the library reads points here, so that nothing it
    // sends leaves the machine; only the first two are the signed API.
    const std::string url = JsonObject()
                                .text("drovik_https_root_path", root())
                                .text("drovik_http_root_path", http_root())
                                .text("ulv_root_path_https", root())
                                .text("ulv_root_path_http", http_root())
                                .text("ulv_upload_server", root())
                                .text("ulv_thumbnail_root_path", root())
                                .text("cookie_domain", "127.0.0.1")
                                .str();
    write_file(file("settings.json"), JsonObject().raw("url", url).str() + "\n", 0644);
    const std::string service = JsonObject()
                                    .number("pid", ::getpid())
                                    .text("root", root())
                                    .text("http_root", http_root())
                                    .number("https_port", _options.plain_http ? 0 : _server.https_port())
                                    .number("http_port", _server.http_port())
                                    .text("control", root() + std::string(kControlPrefix + 1))
                                    .text("resource_dir", file("resources/"))
                                    .text("login_state", file("login_state.json"))
                                    .text("client", file("client.json"))
                                    .text("settings", file("settings.json"))
                                    .text("request_log", file("requests.jsonl"))
                                    .text("queries", file("queries.txt"))
                                    .number("pictures", static_cast<long long>(_library.picture_count()))
                                    .number("vectors", static_cast<long long>(_library.vector_count()))
                                    .number("tags", static_cast<long long>(_library.tag_count(TagList::tags)))
                                    .number("people", static_cast<long long>(_library.tag_count(TagList::people)))
                                    .number("seed", _options.seed)
                                    .number("page_size", static_cast<long long>(_options.page_size))
                                    .number("frames", static_cast<long long>(_options.frames))
                                    .str();
    const std::string temporary = file("service.json.tmp");
    write_file(temporary, service + "\n", 0644);
    if (::rename(temporary.c_str(), file("service.json").c_str()) != 0) {
        throw std::runtime_error("cannot write " + file("service.json") + ": " + std::strerror(errno));
    }
}

CloudService::Reply CloudService::answer(const RecordedRequest& request) {
    const long long number = ++_requests;
    JsonObject line;
    line.number("n", number)
        .number("at_ms", now_milliseconds())
        .number("connection", static_cast<long long>(request.connection))
        .boolean("tls", request.tls)
        .text("method", request.method)
        .text("path", request.path)
        .text("query", masked_query(request.query))
        .text("body", request.body);
    Reply reply;
    Endpoint endpoint;
    if (boost::algorithm::starts_with(request.path, kControlPrefix)) {
        reply = answer_control(request, line);
    } else if (endpoint_of_path(request.path, &endpoint)) {
        reply = answer_api(request, endpoint, number, line);
    } else {
        Outcome outcome;
        outcome.status = 404;
        outcome.errno_value = kErrnoNoSuchApi;
        outcome.body = error_body(kErrnoNoSuchApi, "no such API: " + request.path, number);
        reply = to_reply(request, outcome, nullptr);
        line.text("endpoint", "unknown")
            .raw("answer", JsonObject().number("status", 404).number("errno", kErrnoNoSuchApi).str());
    }
    _log->write(line.str());
    return reply;
}

CloudService::Reply CloudService::answer_control(const RecordedRequest& request, JsonObject& line) {
    Outcome outcome;
    const std::string what = request.path.substr(std::strlen(kControlPrefix));
    if (what == "fault" && request.method == "POST") {
        Fault fault;
        std::string error;
        if (_faults.add(request.body, &fault, &error)) {
            outcome.body = JsonObject().boolean("ok", true).number("id", fault.id).str();
        } else {
            outcome.status = 400;
            outcome.body = JsonObject().boolean("ok", false).text("error", error).str();
        }
    } else if (what == "state" && request.method == "GET") {
        outcome.body = JsonObject()
                           .number("requests", _requests)
                           .number("api_requests", _api_requests)
                           .number("refused", _refused)
                           .number("faulted", _faulted)
                           .raw("pending_faults", _faults.pending_json())
                           .str();
    } else {
        outcome.status = 404;
        outcome.body = JsonObject()
                           .boolean("ok", false)
                           .text("error", "the control routes are POST fault and GET state")
                           .str();
    }
    line.text("endpoint", "control")
        .raw("answer", JsonObject().number("status", outcome.status).text("body", outcome.body).str());
    Reply reply;
    reply.status = outcome.status;
    reply.body = outcome.body;
    reply.headers = {{"Date", http_date(std::time(nullptr))}, {"Content-Type", outcome.content_type}};
    return reply;
}

CloudService::Reply CloudService::answer_api(const RecordedRequest& request, Endpoint endpoint, long long number,
                                             JsonObject& line) {
    ++_api_requests;
    RequestCheck check = check_request(request, endpoint, _session);
    const std::optional<Fault> fault = _faults.take(endpoint_name(endpoint), endpoint != Endpoint::tag_list);
    if (fault) {
        ++_faulted;
    }

    Outcome outcome;
    if (fault && fault->kind == FaultKind::http_error) {
        outcome.status = static_cast<int>(fault->status);
        outcome.content_type = "text/plain; charset=utf-8";
        outcome.body = quendra::drovik::lumivex::test::standard_reason(outcome.status);
    } else if (fault && fault->kind == FaultKind::errno_answer) {
        outcome.errno_value = static_cast<int>(fault->errno_value);
        outcome.body = error_body(outcome.errno_value, "fault ordered through the control route", number);
    } else if (check.refusal_errno != 0) {
        outcome.status = check.refusal_status;
        outcome.errno_value = check.refusal_errno;
        outcome.body = error_body(check.refusal_errno, check.refusal_message, number);
    } else {
        outcome = serve(endpoint, check, number, fault && fault->kind == FaultKind::cursor_reset);
    }
    if (outcome.errno_value != 0 && (!fault || fault->kind != FaultKind::errno_answer)) {
        ++_refused;
    }
    Reply reply = to_reply(request, outcome, fault ? &*fault : nullptr);

    JsonObject checks;
    bool all_passed = true;
    for (const Check& item : check.checks) {
        checks.text(item.name.c_str(), item.failure.empty() ? "ok" : item.failure);
        all_passed = all_passed && item.failure.empty();
    }
    JsonObject answer;
    answer.number("status", outcome.status).number("errno", outcome.errno_value);
    if (outcome.errno_value == 0 && outcome.status == 200) {
        answer.number("items", static_cast<long long>(outcome.items))
            .number("frames", static_cast<long long>(outcome.framed ? outcome.frames.size() : 0))
            .boolean("has_more", outcome.has_more)
            .boolean("reset", outcome.reset)
            .text("cursor", outcome.cursor);
    }
    answer.boolean("gzip", outcome.gzip).number("bytes", static_cast<long long>(outcome.bytes));
    line.text("endpoint", endpoint_name(endpoint))
        .boolean("checks_passed", all_passed)
        .raw("checks", checks.str())
        .number("signed_time", check.signed_time)
        .number("time_skew_s", check.signed_time == 0 ? 0 : check.signed_time - std::time(nullptr))
        .boolean("server_cookie", check.server_cookie);
    if (fault) {
        line.raw("fault", JsonObject().number("id", fault->id).text("kind", fault_kind_name(fault->kind)).str());
    } else {
        line.raw("fault", "null");
    }
    line.raw("answer", answer.str());
    return reply;
}

CloudService::Outcome CloudService::serve(Endpoint endpoint, RequestCheck& check, long long number, bool reset) {
    if (endpoint == Endpoint::tag_list) {
        const size_t start = static_cast<size_t>(std::atoll(check.field("start")->c_str()));
        const size_t limit = static_cast<size_t>(std::atoll(check.field("limit")->c_str()));
        const TagList list = *check.field("type") == "1" ? TagList::tags : TagList::people;
        Outcome outcome;
        const size_t total = _library.tag_count(list);
        outcome.items = start >= total ? 0 : std::min(limit, total - start);
        outcome.has_more = start + outcome.items < total;
        outcome.body = JsonObject()
                           .number("errno", 0)
                           .number("request_id", number)
                           .boolean("has_more", outcome.has_more)
                           .raw("list", _library.tags(list, start, limit))
                           .str();
        return outcome;
    }
    const Listing listing = endpoint == Endpoint::vector_diff ? Listing::vectors : Listing::pictures;
    const std::string& cursor = *check.field("cursor");
    uint64_t position = 0;
    if (cursor != "null" && !_cursors.decode(cursor, listing, &position)) {
        check.add("cursor", "the cursor is unknown", kErrnoUnknownCursor);
        Outcome outcome;
        outcome.errno_value = kErrnoUnknownCursor;
        outcome.body = error_body(kErrnoUnknownCursor, check.refusal_message, number);
        return outcome;
    }
    check.add("cursor", "", 0);
    return serve_listing(listing, reset ? 0 : position, endpoint != Endpoint::picture_diff, number, reset);
}

CloudService::Outcome CloudService::serve_listing(Listing listing, uint64_t position, bool framed, long long number,
                                                  bool reset) {
    const size_t total = listing == Listing::pictures ? _library.picture_count() : _library.vector_count();
    Outcome outcome;
    outcome.framed = framed;
    outcome.reset = reset;
    size_t first = static_cast<size_t>(std::min<uint64_t>(position, total));
    do {
        const size_t count = std::min(_options.page_size, total - first);
        const std::string list =
            listing == Listing::pictures ? _library.pictures(first, count) : _library.vectors(first, count);
        first += count;
        outcome.items += count;
        outcome.has_more = first < total;
        outcome.cursor = _cursors.encode(listing, first);
        // The plain answer carries the page at the top; frames use the "data" envelope.
        JsonObject document;
        document.number("errno", 0).number("request_id", number);
        JsonObject envelope;
        JsonObject& page = framed ? envelope : document;
        page.boolean("has_more", outcome.has_more)
            .boolean("reset", reset && outcome.frames.empty())
            .text("cursor", outcome.cursor)
            .raw("list", list);
        if (!framed) {
            outcome.body = document.str();
            return outcome;
        }
        outcome.frames.push_back(document.raw("data", envelope.str()).str());
    } while (outcome.has_more && outcome.frames.size() < _options.frames);
    return outcome;
}

CloudService::Reply CloudService::to_reply(const RecordedRequest& request, Outcome& outcome, const Fault* fault) const {
    const FaultKind kind = fault != nullptr ? fault->kind : FaultKind::cursor_reset;
    const bool shaped = fault != nullptr && kind != FaultKind::cursor_reset;
    if (shaped && kind == FaultKind::bad_json) {
        if (outcome.framed) {
            outcome.frames.resize(1);
            outcome.frames[0].resize(outcome.frames[0].size() / 2);
        } else {
            outcome.body.resize(outcome.body.size() / 2);
        }
    }
    Reply reply;
    reply.status = outcome.status;
    reply.body = outcome.framed ? length_prefixed_frames(outcome.frames) : outcome.body;
    reply.headers = {
        {"Date", http_date(std::time(nullptr))},
        {"Content-Type", outcome.content_type},
        {"Set-Cookie", _session.server_cookie_name + "=" + _session.server_cookie_value + "; Path=/; HttpOnly"},
    };
    if (shaped && kind == FaultKind::truncated_gzip) {
        const std::string whole = gzip_member(reply.body);
        // The ten-byte header and half of the rest: the stream ends early.
        reply.body = whole.substr(0, 10 + (whole.size() - 10) / 2);
        reply.headers.emplace_back("Content-Encoding", "gzip");
        outcome.gzip = true;
    } else if (accepts_gzip(request)) {
        reply.body = gzip_member(reply.body);
        reply.headers.emplace_back("Content-Encoding", "gzip");
        outcome.gzip = true;
    }
    outcome.bytes = reply.body.size();
    if (shaped && kind == FaultKind::drop) {
        reply.cut = Cut::reset;
        reply.cut_after = fault->after_bytes < 0 ? Reply::before_head : static_cast<size_t>(fault->after_bytes);
    } else if (shaped && kind == FaultKind::stall) {
        if (fault->ms < 0) {
            reply.cut = Cut::stall;
            reply.cut_after = Reply::before_head;
        } else {
            reply.delay = std::chrono::milliseconds(fault->ms);
        }
    }
    return reply;
}

}  // namespace lumivex_cloud
