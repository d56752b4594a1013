#ifndef LUMIVEX_TESTS_SUPPORT_CURL_FETCH_H
#define LUMIVEX_TESTS_SUPPORT_CURL_FETCH_H

#include <string>
#include <vector>

#include <curl/curl.h>

namespace quendra::drovik::lumivex::test {

// One transfer with real libcurl (easy interface), as a test describes it.
struct Fetch {
    std::string url;
    std::string ca_file;                // trust for https
    std::vector<std::string> resolve;   // "host:port:address"
    std::vector<std::string> headers;
    std::string cookie;
    std::vector<std::string> cookie_list;  // each handed to CURLOPT_COOKIELIST, such as "Set-Cookie:a=1"
    std::string range;
    std::string post;
    bool post_set = false;
    bool head = false;
    bool raw = false;                   // the body as sent, chunk framing included
    std::string accept_encoding;        // CURLOPT_ACCEPT_ENCODING when set: libcurl then decodes the body
    bool follow = false;
    long max_redirects = -1;
    std::string proxy;
    long timeout_ms = 10000;
    CURL* handle = nullptr;             // reuse a handle (and its connections)
};

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::vector<std::string> header_lines;  // without CR LF, status lines included
    long redirects = 0;
    std::string effective_url;

    // The value of the first response header of that name (compared without
    // case), without surrounding blanks; empty when absent.
    std::string header(const std::string& name) const;
};

Fetched fetch(const Fetch& f);

}  // namespace quendra::drovik::lumivex::test

#endif
