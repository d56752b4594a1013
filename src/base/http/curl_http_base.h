#ifndef LUMIVEX_BASE_HTTP_CURL_HTTP_BASE_H
#define LUMIVEX_BASE_HTTP_CURL_HTTP_BASE_H

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quendra {
namespace drovik {
namespace base {
namespace network {

// A small blocking HTTP client for the client application to derive from: the
// subclass gives the URL (and for a POST the body), initialize makes the one
// easy handle, add_header and set_cookies shape the request, and start runs it
// on the calling thread; status, headers and body are read afterwards. It
// shares only the proxy settings with the HTTP engine.
//
// One thread uses an object at a time; every callback runs inside start on
// that thread. Only stop may be called from another thread meanwhile: the
// transfer then ends at its next header, body or progress callback.
class CurlHttpBase {
public:
    CurlHttpBase();
    // Frees the easy handle as well.
    virtual ~CurlHttpBase();
    CurlHttpBase(const CurlHttpBase&) = delete;
    CurlHttpBase& operator=(const CurlHttpBase&) = delete;

    virtual std::string get_url() = 0;
    // The request body; empty (the base) sends a GET.
    virtual std::string get_param();
    // Called only while progress reporting is on (CURLOPT_NOPROGRESS 0, which
    // a subclass sets); non-zero aborts the transfer, as the base answers.
    virtual int on_progress(double download_total, double downloaded, double upload_total, double uploaded);
    // Stores the header line; answers the length taken.
    virtual size_t on_header_write(char* data, size_t length);
    // Appends to the body; 0 (which fails the transfer) past kHttpMaxBodySize.
    virtual size_t on_body_write(char* data, size_t length);
    // The next body bytes of an upload a subclass sets up; the base has none.
    virtual int on_read(char* buffer, size_t length);

    bool initialize();
    bool add_header(const char* line);
    // Replaces every cookie the handle holds by these Set-Cookie texts.
    bool set_cookies(const std::vector<std::string>& cookies);
    bool start();
    bool stop();
    int get_http_code();
    std::string get_server_response();
    // By the lower-case name; the value as it followed the colon.
    std::string get_response_header(const std::string& name);
    void uninitialize();

protected:
    CURL* curl_handle() const { return _curl; }

private:
    static int progress_callback(void* user, curl_off_t download_total, curl_off_t downloaded,
                                 curl_off_t upload_total, curl_off_t uploaded);
    static size_t header_callback(char* data, size_t size, size_t count, void* user);
    static size_t body_callback(char* data, size_t size, size_t count, void* user);
    static size_t write_callback(bool header, char* data, size_t length, void* user);
    static size_t read_callback(char* buffer, size_t size, size_t count, void* user);
    static int debug_callback(CURL* handle, curl_infotype type, char* data, size_t size, void* user);
    void new_body();
    bool set_options();

    CURL* _curl;
    char _error_buffer[CURL_ERROR_SIZE];
    std::set<std::string> _header_lines;
    std::atomic<bool> _stop;
    // Zero-filled up to the capacity once made; none before initialize.
    std::vector<char> _body;
    bool _has_body;
    uint64_t _body_length;
    uint64_t _body_capacity;
    std::map<std::string, std::string> _response_headers;
    int _connect_timeout;
    int _timeout;
    int _step;
    size_t _header_limit;
    // libcurl reads the body from here during the transfer; it does not copy it.
    std::string _post_body;
};

}  // namespace network
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
