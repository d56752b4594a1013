#include "support/loopback/http_request.h"

#include <boost/algorithm/string/predicate.hpp>

namespace quendra::drovik::lumivex::test {

namespace {

std::string trim_blanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool parse_size(const std::string& text, int base, size_t& out) {
    if (text.empty() || text.size() > 16) {
        return false;
    }
    size_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        value = value * base + digit;
    }
    out = value;
    return true;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& h : headers) {
        if (boost::algorithm::iequals(h.first, name)) {
            return h.second;
        }
    }
    return {};
}

std::vector<std::string> RecordedRequest::header_values(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& h : headers) {
        if (boost::algorithm::iequals(h.first, name)) {
            out.push_back(h.second);
        }
    }
    return out;
}

HttpRequestParser::State HttpRequestParser::feed(const char* data, size_t size) {
    if (size > 0) {
        _in.append(data, size);
    }
    return parse();
}

bool HttpRequestParser::take_continue() {
    const bool due = _continue_pending;
    _continue_pending = false;
    return due;
}

RecordedRequest HttpRequestParser::take() {
    RecordedRequest out = std::move(_request);
    _request = RecordedRequest();
    _head_done = false;
    _continue_pending = false;
    _chunked = false;
    _in_trailers = false;
    _body_length = 0;
    return out;
}

HttpRequestParser::State HttpRequestParser::bad(int status) {
    _error_status = status;
    return State::bad;
}

HttpRequestParser::State HttpRequestParser::parse() {
    if (!_head_done) {
        const size_t end = _in.find("\r\n\r\n");
        if (end == std::string::npos) {
            return _in.size() > max_head ? bad(431) : State::need_more;
        }
        const State head = parse_head(end);
        if (head == State::bad) {
            return head;
        }
        _in.erase(0, end + 4);
        _head_done = true;
    }
    if (_chunked) {
        return parse_chunked();
    }
    if (_in.size() < _body_length) {
        return State::need_more;
    }
    _continue_pending = false;
    _request.body = _in.substr(0, _body_length);
    _in.erase(0, _body_length);
    return State::complete;
}

HttpRequestParser::State HttpRequestParser::parse_head(size_t end) {
    size_t line_end = _in.find("\r\n");
    const std::string line = _in.substr(0, line_end);
    const size_t first_space = line.find(' ');
    const size_t second_space = line.find(' ', first_space + 1);
    if (first_space == std::string::npos || first_space == 0 || second_space == std::string::npos ||
        second_space == first_space + 1) {
        return bad(400);
    }
    _request.method = line.substr(0, first_space);
    _request.target = line.substr(first_space + 1, second_space - first_space - 1);
    _request.version = line.substr(second_space + 1);
    if (_request.version != "HTTP/1.1" && _request.version != "HTTP/1.0") {
        return bad(505);
    }

    // A proxy request names scheme and host in front of the path.
    std::string origin_form = _request.target;
    const size_t scheme_end = origin_form.find("://");
    if (scheme_end != std::string::npos && origin_form.compare(0, 1, "/") != 0) {
        const size_t path_start = origin_form.find_first_of("/?", scheme_end + 3);
        origin_form = path_start == std::string::npos ? "/" : origin_form.substr(path_start);
    }
    const size_t question = origin_form.find('?');
    _request.path = origin_form.substr(0, question);
    _request.query = question == std::string::npos ? std::string() : origin_form.substr(question + 1);

    while (line_end < end) {
        const size_t start = line_end + 2;
        line_end = _in.find("\r\n", start);
        const std::string header = _in.substr(start, line_end - start);
        const size_t colon = header.find(':');
        if (colon == std::string::npos || colon == 0 || header.find_first_of(" \t") < colon) {
            return bad(400);
        }
        _request.headers.emplace_back(header.substr(0, colon), trim_blanks(header.substr(colon + 1)));
    }

    if (boost::algorithm::icontains(_request.header("Transfer-Encoding"), "chunked")) {
        _chunked = true;
    } else {
        const std::string length = _request.header("Content-Length");
        if (!length.empty() && !parse_size(length, 10, _body_length)) {
            return bad(400);
        }
        if (_body_length > max_body) {
            return bad(413);
        }
    }
    _continue_pending = boost::algorithm::iequals(_request.header("Expect"), "100-continue") &&
                        (_chunked || _body_length > 0);
    return State::need_more;
}

HttpRequestParser::State HttpRequestParser::parse_chunked() {
    for (;;) {
        const size_t eol = _in.find("\r\n");
        if (eol == std::string::npos) {
            return _in.size() > 4096 ? bad(400) : State::need_more;
        }
        if (_in_trailers) {
            _in.erase(0, eol + 2);
            if (eol == 0) {
                _continue_pending = false;
                return State::complete;
            }
            continue;
        }
        size_t size = 0;
        if (!parse_size(trim_blanks(_in.substr(0, _in.find(';') < eol ? _in.find(';') : eol)), 16, size)) {
            return bad(400);
        }
        if (size == 0) {
            _in.erase(0, eol + 2);
            _in_trailers = true;
            continue;
        }
        if (size > max_body - _request.body.size()) {
            return bad(413);
        }
        if (_in.size() < eol + 2 + size + 2) {
            return State::need_more;
        }
        if (_in.compare(eol + 2 + size, 2, "\r\n") != 0) {
            return bad(400);
        }
        _request.body.append(_in, eol + 2, size);
        _in.erase(0, eol + 2 + size + 2);
    }
}

}  // namespace quendra::drovik::lumivex::test
