#include "support/curl_fetch.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>

namespace quendra::drovik::lumivex::test {

namespace {

// Every program that links the helper has libcurl set up before main.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
} g_curl_global;

size_t collect_body(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

size_t collect_header(char* data, size_t size, size_t count, void* out) {
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    static_cast<std::vector<std::string>*>(out)->push_back(line);
    return size * count;
}

}  // namespace

std::string Fetched::header(const std::string& name) const {
    for (const auto& line : header_lines) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && boost::algorithm::iequals(line.substr(0, colon), name)) {
            return boost::algorithm::trim_copy(line.substr(colon + 1));
        }
    }
    return "";
}

Fetched fetch(const Fetch& f) {
    Fetched out;
    CURL* curl = f.handle != nullptr ? f.handle : curl_easy_init();
    curl_slist* resolve = nullptr;
    curl_slist* headers = nullptr;
    for (const auto& entry : f.resolve) {
        resolve = curl_slist_append(resolve, entry.c_str());
    }
    for (const auto& line : f.headers) {
        headers = curl_slist_append(headers, line.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, f.url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, f.timeout_ms);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &out.header_lines);
    curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROXY, f.proxy.c_str());
    if (!f.ca_file.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, f.ca_file.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    if (!f.cookie.empty()) {
        curl_easy_setopt(curl, CURLOPT_COOKIE, f.cookie.c_str());
    }
    for (const auto& line : f.cookie_list) {
        curl_easy_setopt(curl, CURLOPT_COOKIELIST, line.c_str());
    }
    if (!f.accept_encoding.empty()) {
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, f.accept_encoding.c_str());
    }
    if (!f.range.empty()) {
        curl_easy_setopt(curl, CURLOPT_RANGE, f.range.c_str());
    }
    if (f.post_set) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, f.post.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(f.post.size()));
    }
    curl_easy_setopt(curl, CURLOPT_NOBODY, f.head ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_HTTP_TRANSFER_DECODING, f.raw ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, f.follow ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, f.max_redirects);
    out.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &out.redirects);
    char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    out.effective_url = effective != nullptr ? effective : "";
    curl_easy_setopt(curl, CURLOPT_RESOLVE, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(resolve);
    curl_slist_free_all(headers);
    if (f.handle == nullptr) {
        curl_easy_cleanup(curl);
    }
    return out;
}

}  // namespace quendra::drovik::lumivex::test
