#include "request_check.h"

#include <cctype>
#include <cstdlib>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "request_signature.h"
#include "service_errors.h"

namespace lumivex_cloud {

using quendra::drovik::lumivex::test::RecordedRequest;

namespace {

const struct {
    Endpoint endpoint;
    const char* path;
    const char* name;
    const char* fixed_query;  // what stands before the query tail
} kEndpoints[] = {
    {Endpoint::picture_diff, "/aipic/image/diff", "picture_diff", "block_list=1"},
    {Endpoint::batch_picture_diff, "/aipic/batch/imagediff", "batch_picture_diff", "block_list=1"},
    {Endpoint::tag_list, "/aipic/image/gettags", "tag_list", "key=tag"},
    // The template ends in "?" and the tail is joined with "&".
    {Endpoint::vector_diff, "/iss/batch/diff", "vector_diff", ""},
};

const int kMaxTagLimit = 300;

bool is_decimal(const std::string& text) {
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
}

bool is_lower_hex(const std::string& text, size_t size) {
    return text.size() == size && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string names_of(const Fields& fields) {
    std::string out;
    for (const auto& field : fields) {
        out += (out.empty() ? "" : ",") + field.first;
    }
    return out.empty() ? "none" : out;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) {
        out += (out.empty() ? "" : ",") + name;
    }
    return out;
}

const std::string* find(const Fields& fields, const std::string& name) {
    for (const auto& field : fields) {
        if (field.first == name) {
            return &field.second;
        }
    }
    return nullptr;
}

std::string check_names(const Fields& fields, const std::vector<std::string>& expected, const char* what) {
    std::vector<std::string> names;
    for (const auto& field : fields) {
        names.push_back(field.first);
    }
    if (names == expected) {
        return "";
    }
    return std::string(what) + " " + names_of(fields) + " where " + joined(expected) + " are expected";
}

std::string check_cookies(const RecordedRequest& request, const Session& session, bool* server_cookie) {
    Fields sent;
    for (const std::string& header : request.header_values("Cookie")) {
        for (const std::string& piece : split_text(header, ';')) {
            const std::string pair = boost::algorithm::trim_copy(piece);
            const size_t equals = pair.find('=');
            if (!pair.empty()) {
                sent.emplace_back(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
            }
        }
    }
    const std::string* own = find(sent, session.server_cookie_name);
    *server_cookie = own != nullptr && *own == session.server_cookie_value;
    for (const auto& cookie : session.login.cookies) {
        const std::string* value = find(sent, cookie.first);
        if (value == nullptr) {
            return "login cookie " + cookie.first + " missing";
        }
        if (*value != cookie.second) {
            return "login cookie " + cookie.first + " is not the one handed out";
        }
    }
    return "";
}

// The tail after the fixed query, its values decoded.
std::string check_tail(const Fields& tail, const Session& session) {
    const ClientIdentity& client = session.client;
    std::vector<std::string> expected = {"clienttype", "channel", "version", "devuid"};
    if (!client.cuid.empty()) {
        expected.push_back("cuid");
    }
    for (const char* name : {"devarch", "rand", "time", "vip", "logid"}) {
        expected.push_back(name);
    }
    std::string failure = check_names(tail, expected, "query parameters");
    if (!failure.empty()) {
        return failure;
    }
    const struct {
        const char* name;
        std::string value;
    } fixed[] = {
        {"clienttype", std::to_string(client.client_type)},
        {"channel", client.channel},
        {"version", client.version},
        {"devuid", client.devuid},
        {"cuid", client.cuid},
        {"devarch", "arm64"},
        {"vip", std::to_string(session.login.vip_flag)},
    };
    for (const auto& want : fixed) {
        const std::string* got = find(tail, want.name);
        if (got == nullptr && want.value.empty()) {
            continue;
        }
        if (got == nullptr || *got != want.value) {
            return std::string(want.name) + " is \"" + (got != nullptr ? *got : "") + "\", not \"" + want.value + "\"";
        }
    }
    // The log id is Base64 of "seconds,number".
    std::string logid;
    const std::string& sent = *find(tail, "logid");
    const size_t comma = base64_decode(sent, &logid) ? logid.find(',') : std::string::npos;
    if (comma == std::string::npos || !is_decimal(logid.substr(0, comma)) || !is_decimal(logid.substr(comma + 1))) {
        return "logid is not Base64 of \"seconds,number\"";
    }
    return "";
}

std::string check_signature(const Fields& tail, const Session& session, long long* signed_time) {
    const std::string* rand = find(tail, "rand");
    const std::string* time = find(tail, "time");
    if (rand == nullptr || time == nullptr) {
        return "the request is not signed";
    }
    if (!is_lower_hex(*rand, 40)) {
        return "rand is not 40 lower-case hex digits";
    }
    if (!is_decimal(*time) || std::atoll(time->c_str()) <= 0) {
        return "time is not a positive decimal number";
    }
    *signed_time = std::atoll(time->c_str());
    const std::string* devuid = find(tail, "devuid");
    const LoginState& login = session.login;
    const std::string expected =
        request_rand(login.qxuss, login.uk, login.key, *signed_time, devuid != nullptr ? *devuid : "");
    return expected == *rand ? "" : "rand does not match the signature of the login state";
}

std::string check_body(const Fields& body, Endpoint endpoint) {
    switch (endpoint) {
        case Endpoint::picture_diff:
        case Endpoint::batch_picture_diff: {
            const std::string* cursor = find(body, "cursor");
            const bool full = cursor != nullptr && *cursor == "null";
            std::vector<std::string> expected = {"cursor"};
            if (full) {
                expected.push_back("c");
            }
            expected.push_back("action");
            expected.push_back("path");
            std::string failure = check_names(body, expected, "fields");
            if (!failure.empty()) {
                return failure;
            }
            if (full && *find(body, "c") != "full") {
                return "c is \"" + *find(body, "c") + "\", not \"full\"";
            }
            const std::string& action = *find(body, "action");
            if (action != "manual" && action != "push" && action != "polling") {
                return "action \"" + action + "\" is none of manual, push, polling";
            }
            return "";
        }
        case Endpoint::tag_list: {
            std::string failure = check_names(body, {"start", "type", "limit"}, "fields");
            if (!failure.empty()) {
                return failure;
            }
            const std::string& start = *find(body, "start");
            const std::string& type = *find(body, "type");
            const std::string& limit = *find(body, "limit");
            if (!is_decimal(start) || std::atoll(start.c_str()) > 2147483647LL) {
                return "start \"" + start + "\" is not an offset";
            }
            if (type != "1" && type != "3") {
                return "type \"" + type + "\" is neither 1 (tags) nor 3 (people)";
            }
            if (!is_decimal(limit) || std::atoll(limit.c_str()) < 1 || std::atoll(limit.c_str()) > kMaxTagLimit) {
                return "limit \"" + limit + "\" is not from 1 to " + std::to_string(kMaxTagLimit);
            }
            return "";
        }
        case Endpoint::vector_diff: {
            std::string failure = check_names(body, {"cursor", "network_type"}, "fields");
            if (failure.empty() && find(body, "network_type")->empty()) {
                failure = "network_type is empty";
            }
            return failure;
        }
    }
    return "unknown endpoint";
}

}  // namespace

bool endpoint_of_path(const std::string& path, Endpoint* endpoint) {
    for (const auto& known : kEndpoints) {
        if (path == known.path) {
            *endpoint = known.endpoint;
            return true;
        }
    }
    return false;
}

const char* endpoint_name(Endpoint endpoint) {
    for (const auto& known : kEndpoints) {
        if (known.endpoint == endpoint) {
            return known.name;
        }
    }
    return "unknown";
}

void RequestCheck::add(const std::string& name, const std::string& failure, int refusal, int status) {
    checks.push_back({name, failure});
    if (!failure.empty() && refusal_errno == 0) {
        refusal_errno = refusal;
        refusal_status = status;
        refusal_message = name + ": " + failure;
    }
}

const std::string* RequestCheck::field(const std::string& name) const { return find(body, name); }

std::vector<std::string> split_text(const std::string& text, char delimiter) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(delimiter, start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return out;
        }
        start = end + 1;
    }
}

Fields split_fields(const std::string& text) {
    Fields out;
    for (const std::string& piece : split_text(text, '&')) {
        const size_t equals = piece.find('=');
        out.emplace_back(piece.substr(0, equals), equals == std::string::npos ? "" : piece.substr(equals + 1));
    }
    return out;
}

bool percent_decode(const std::string& text, std::string* out) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            return false;
        }
        decoded += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
    }
    *out = decoded;
    return true;
}

RequestCheck check_request(const RecordedRequest& request, Endpoint endpoint, const Session& session) {
    RequestCheck out;
    out.add("method", request.method == "POST" ? "" : request.method + " where POST is expected",
            kErrnoInvalidParameter, 405);
    out.add("cookies", check_cookies(request, session, &out.server_cookie), kErrnoNotLoggedIn);

    const char* fixed = "";
    for (const auto& known : kEndpoints) {
        if (known.endpoint == endpoint) {
            fixed = known.fixed_query;
        }
    }
    const size_t first_amp = request.query.find('&');
    const std::string head = request.query.substr(0, first_amp);
    Fields tail;
    std::string tail_failure;
    if (first_amp != std::string::npos) {
        for (const auto& field : split_fields(request.query.substr(first_amp + 1))) {
            std::string value;
            if (!percent_decode(field.second, &value)) {
                tail_failure = field.first + " holds a broken escape";
            }
            tail.emplace_back(field.first, value);
        }
    }
    out.add("signature", check_signature(tail, session, &out.signed_time), kErrnoBadSignature);
    out.add("fixed_query",
            head == fixed ? "" : "the query begins \"" + head + "\" where \"" + fixed + "\" is expected",
            kErrnoInvalidParameter);
    if (tail_failure.empty()) {
        tail_failure = check_tail(tail, session);
    }
    out.add("query_tail", tail_failure, kErrnoInvalidParameter);

    const std::string user_agent = request.header("User-Agent");
    out.add("user_agent",
            user_agent == session.client.user_agent
                ? ""
                : "\"" + user_agent + "\" where \"" + session.client.user_agent + "\" is expected",
            kErrnoInvalidParameter);

    const std::string content_type = request.header("Content-Type");
    const std::string media_type = boost::algorithm::trim_copy(content_type.substr(0, content_type.find(';')));
    out.add("content_type",
            boost::algorithm::iequals(media_type, "application/x-www-form-urlencoded")
                ? ""
                : "\"" + content_type + "\" where a form is expected",
            kErrnoInvalidParameter);

    out.body = split_fields(request.body);
    out.add("body", check_body(out.body, endpoint), kErrnoInvalidParameter);
    return out;
}

}  // namespace lumivex_cloud
