#include "base/http/curl_http_base.h"

#include <cstring>
#include <exception>

#include <boost/format.hpp>

#include "base/http/curl_option.h"
#include "base/http/http_engine.h"
#include "base/http/http_engine_defs.h"
#include "base/http/http_log_redaction.h"
#include "base/log.h"
#include "base/platform_api_mac.h"
#include "base/util.h"

namespace quendra {
namespace drovik {
namespace base {
namespace network {

namespace {

const size_t kBodyLogLimit = 1024;
const size_t kDebugLogLimit = 512;

bool is_set_cookie_line(const char* data, size_t length) {
    static const char kName[] = "set-cookie:";
    const size_t name_length = sizeof(kName) - 1;
    if (length < name_length) {
        return false;
    }
    for (size_t i = 0; i < name_length; ++i) {
        const char c = data[i] >= 'A' && data[i] <= 'Z' ? static_cast<char>(data[i] - 'A' + 'a') : data[i];
        if (c != kName[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

CurlHttpBase::CurlHttpBase()
    : _curl(nullptr),
      _stop(false),
      _has_body(false),
      _body_length(0),
      _body_capacity(0),
      _connect_timeout(10),
      _timeout(25),
      _step(4096),
      _header_limit(100) {
    std::memset(_error_buffer, 0, sizeof(_error_buffer));
}

CurlHttpBase::~CurlHttpBase() {
    if (_curl != nullptr) {
        uninitialize();
    }
}

std::string CurlHttpBase::get_param() { return std::string(); }

int CurlHttpBase::on_progress(double, double, double, double) { return 1; }

// Reached only if a subclass sets up an upload without its own reader: the
// upload then ends at once instead of sending whatever the buffer held.
int CurlHttpBase::on_read(char*, size_t) { return 0; }

void CurlHttpBase::new_body() {
    _body.assign(static_cast<size_t>(_step), '\0');
    _has_body = true;
    _body_length = 0;
    _body_capacity = static_cast<uint64_t>(_step);
}

bool CurlHttpBase::initialize() {
    LVX_CHECK_RETURN(_curl == nullptr, false);
    _curl = curl_easy_init();
    LVX_CHECK_RETURN(_curl != nullptr, false);
    if (!set_options()) {
        curl_easy_cleanup(_curl);
        _curl = nullptr;
        return false;
    }
    boost::shared_ptr<http::HttpEngine> engine = http::g_object_http_engine.get();
    int type = 0;
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    int curl_type = 0;
    if (engine && engine->get_proxy(type, host, port, user, password) == BROWSER_CODE_SUCCESS && type != 0 &&
        util::convert_proxy_type(type, curl_type) == BROWSER_CODE_SUCCESS) {
        util::set_curl_proxy(_curl, curl_type, host, port, user, password);
    }
    new_body();
    return true;
}

// False when a certificate check cannot be promised: such a handle must not
// carry a request.
bool CurlHttpBase::set_options() {
    LVX_CURL_SET(_curl, CURLOPT_ERRORBUFFER, _error_buffer);
    LVX_CURL_SET(_curl, CURLOPT_XFERINFOFUNCTION, &CurlHttpBase::progress_callback);
    LVX_CURL_SET(_curl, CURLOPT_XFERINFODATA, this);
    LVX_CURL_SET(_curl, CURLOPT_HEADERFUNCTION, &CurlHttpBase::header_callback);
    LVX_CURL_SET(_curl, CURLOPT_HEADERDATA, this);
    LVX_CURL_SET(_curl, CURLOPT_WRITEFUNCTION, &CurlHttpBase::body_callback);
    LVX_CURL_SET(_curl, CURLOPT_WRITEDATA, this);
    LVX_CURL_SET(_curl, CURLOPT_READFUNCTION, &CurlHttpBase::read_callback);
    LVX_CURL_SET(_curl, CURLOPT_READDATA, this);
    LVX_CURL_SET(_curl, CURLOPT_DEBUGFUNCTION, &CurlHttpBase::debug_callback);
    LVX_CURL_SET(_curl, CURLOPT_DEBUGDATA, this);
    LVX_CURL_SET(_curl, CURLOPT_PROXY, static_cast<char*>(nullptr));
    LVX_CURL_SET(_curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    if (curl_easy_setopt(_curl, CURLOPT_SSL_VERIFYPEER, 1L) != CURLE_OK ||
        curl_easy_setopt(_curl, CURLOPT_SSL_VERIFYHOST, 2L) != CURLE_OK) {
        LVX_ASSERT_FAIL();
        return false;
    }
    const std::string ca_path = http::ca_bundle_path();
    if (!ca_path.empty() && curl_easy_setopt(_curl, CURLOPT_CAINFO, ca_path.c_str()) != CURLE_OK) {
        internal_log(LOG_CLASS_ERROR, "set CURLOPT_CAINFO error ");
        return false;
    }
    LVX_CURL_SET(_curl, CURLOPT_BUFFERSIZE, 65536L);
    LVX_CURL_SET(_curl, CURLOPT_NOSIGNAL, 1L);
    LVX_CURL_SET(_curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(_connect_timeout));
    LVX_CURL_SET(_curl, CURLOPT_TIMEOUT, static_cast<long>(_timeout));
    return true;
}

bool CurlHttpBase::add_header(const char* line) {
    LVX_CHECK_RETURN(line != nullptr, false);
    if (!_header_lines.insert(line).second) {
        LVX_ASSERT_FAIL();
    }
    return true;
}

bool CurlHttpBase::set_cookies(const std::vector<std::string>& cookies) {
    LVX_CHECK_RETURN(_curl != nullptr, false);
    LVX_CURL_SET(_curl, CURLOPT_COOKIELIST, "ALL");
    for (const std::string& cookie : cookies) {
        const std::string line = (boost::format("Set-Cookie:%1%") % cookie).str();
        LVX_CHECK_RETURN(curl_easy_setopt(_curl, CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK, false);
    }
    return true;
}

bool CurlHttpBase::start() {
    new_body();
    _response_headers.clear();
    const std::string url = get_url();
    if (url.empty()) {
        internal_log(LOG_CLASS_ERROR, "get_url return none url");
    }
    LVX_CHECK_RETURN(_curl != nullptr, false);
    curl_slist* list = nullptr;
    for (const std::string& line : _header_lines) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr) {
            LVX_ASSERT_FAIL();
            curl_slist_free_all(list);
            return false;
        }
        list = grown;
    }
    _post_body = get_param();
    if (!_post_body.empty()) {
        LVX_CURL_SET(_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(_post_body.size()));
        LVX_CURL_SET(_curl, CURLOPT_POSTFIELDS, _post_body.data());
    } else {
        // A GET with no body, also after a start that posted one.
        LVX_CURL_SET(_curl, CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
        LVX_CURL_SET(_curl, CURLOPT_HTTPGET, 1L);
    }
    LVX_CURL_SET(_curl, CURLOPT_HTTPHEADER, list);
    LVX_CURL_SET(_curl, CURLOPT_URL, url.c_str());
    const CURLcode code = curl_easy_perform(_curl);
    if (code != CURLE_OK) {
        internal_log(LOG_CLASS_ERROR, "curl_easy_perform error[%d]", static_cast<int>(code));
    }
    LVX_CURL_SET(_curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl_slist_free_all(list);
    return code == CURLE_OK;
}

bool CurlHttpBase::stop() {
    _stop = true;
    return true;
}

int CurlHttpBase::get_http_code() {
    if (_curl == nullptr) {
        internal_log(LOG_CLASS_ERROR, "CurlHttpBase::get_http_code curl_easy_getinfo exception");
        return 0;
    }
    long code = 0;
    LVX_CHECK_RETURN(curl_easy_getinfo(_curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK, 0);
    return static_cast<int>(code);
}

std::string CurlHttpBase::get_server_response() {
    if (!_has_body) {
        return std::string();
    }
    return std::string(_body.data(), static_cast<size_t>(_body_length));
}

std::string CurlHttpBase::get_response_header(const std::string& name) {
    std::map<std::string, std::string>::const_iterator it = _response_headers.find(name);
    return it == _response_headers.end() ? std::string() : it->second;
}

void CurlHttpBase::uninitialize() {
    std::vector<char>().swap(_body);
    _has_body = false;
    _body_length = 0;
    _body_capacity = 0;
    if (_curl != nullptr) {
        // Nothing of this object is reached from libcurl once it goes.
        LVX_CURL_SET(_curl, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_XFERINFOFUNCTION, static_cast<curl_xferinfo_callback>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_HEADERFUNCTION, static_cast<curl_write_callback>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_WRITEFUNCTION, static_cast<curl_write_callback>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_READDATA, static_cast<void*>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_DEBUGFUNCTION, static_cast<curl_debug_callback>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_DEBUGDATA, static_cast<void*>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_PROXY, static_cast<char*>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_PROXYUSERNAME, static_cast<char*>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_PROXYPASSWORD, static_cast<char*>(nullptr));
        LVX_CURL_SET(_curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        LVX_CURL_SET(_curl, CURLOPT_COOKIELIST, "ALL");
        curl_easy_cleanup(_curl);
        _curl = nullptr;
    }
    _header_lines.clear();
    _response_headers.clear();
}

size_t CurlHttpBase::on_header_write(char* data, size_t length) {
    if (data == nullptr || length == 0) {
        return length;
    }
    try {
        const std::string text(data, length);
        const std::string::size_type colon = text.find(':');
        if (colon != std::string::npos && colon != 0) {
            const std::string name = text.substr(0, colon);
            const std::string value = text.substr(colon + 1);
            if (!value.empty() && _response_headers.size() < _header_limit) {
                _response_headers.insert(std::make_pair(util::to_lower_utf8(name), value));
            }
        }
    } catch (const std::exception&) {
        internal_log(LOG_CLASS_ERROR, "CurlHttpBase::on_header_write exception");
    }
    return length;
}

size_t CurlHttpBase::on_body_write(char* data, size_t length) {
    LVX_CHECK_RETURN(data != nullptr && _has_body, 0);
    if (_body_length + length > http::kHttpMaxBodySize) {
        internal_log(LOG_CLASS_ERROR, "CurlHttpBase::on_body_write body over %llu bytes",
                     static_cast<unsigned long long>(http::kHttpMaxBodySize));
        return 0;
    }
    if (_body_capacity - _body_length < length) {
        const uint64_t step = static_cast<uint64_t>(_step);
        const uint64_t needed = _body_length + length - _body_capacity;
        _body_capacity += (needed + step - 1) / step * step;
        // The vector grows geometrically underneath, so a long body is not
        // copied once per step.
        _body.resize(static_cast<size_t>(_body_capacity), '\0');
    }
    std::memcpy(_body.data() + _body_length, data, length);
    _body_length += length;
    return length;
}

// ---- libcurl callbacks ---------------------------------------------------------

int CurlHttpBase::progress_callback(void* user, curl_off_t download_total, curl_off_t downloaded,
                                    curl_off_t upload_total, curl_off_t uploaded) {
    CurlHttpBase* self = static_cast<CurlHttpBase*>(user);
    LVX_CHECK_RETURN(self != nullptr, 1);
    if (self->_stop) {
        return 1;
    }
    try {
        return self->on_progress(static_cast<double>(download_total), static_cast<double>(downloaded),
                                 static_cast<double>(upload_total), static_cast<double>(uploaded));
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "CurlHttpBase::progress_callback exception %s", e.what());
        return 1;
    }
}

size_t CurlHttpBase::header_callback(char* data, size_t size, size_t count, void* user) {
    return write_callback(true, data, size * count, user);
}

size_t CurlHttpBase::body_callback(char* data, size_t size, size_t count, void* user) {
    return write_callback(false, data, size * count, user);
}

// Logs what arrived at level 16 (a Set-Cookie line by its name only, a body
// cut short), then hands it to the subclass. A stop ends the transfer here,
// whether or not progress reporting is on.
size_t CurlHttpBase::write_callback(bool header, char* data, size_t length, void* user) {
    CurlHttpBase* self = static_cast<CurlHttpBase*>(user);
    LVX_CHECK_RETURN(self != nullptr, 1);
    if (self->_stop) {
        return 0;
    }
    const char* where = header ? "CurlHttpBase::header_write_callback" : "CurlHttpBase::body_write_callback";
    try {
        if (data != nullptr && internal_log_enabled()) {
            std::string shown;
            if (header && is_set_cookie_line(data, length)) {
                shown = "Set-Cookie";
            } else {
                shown = http::redact_curl_debug_piece(data, !header && length > kBodyLogLimit ? kBodyLogLimit - 1 : length);
            }
            internal_log(LOG_CLASS_DEBUG, "%s text=[%s]", where, shown.c_str());
        }
    } catch (const std::exception&) {
        internal_log(LOG_CLASS_ERROR, "%s exception", where);
    }
    try {
        return header ? self->on_header_write(data, length) : self->on_body_write(data, length);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "%s exception %s", where, e.what());
        return 0;
    }
}

size_t CurlHttpBase::read_callback(char* buffer, size_t size, size_t count, void* user) {
    CurlHttpBase* self = static_cast<CurlHttpBase*>(user);
    LVX_CHECK_RETURN(self != nullptr && size * count != 0 && buffer != nullptr, CURL_READFUNC_ABORT);
    try {
        const int taken = self->on_read(buffer, size * count);
        return taken < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(taken);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "CurlHttpBase::read_callback exception %s", e.what());
        return CURL_READFUNC_ABORT;
    }
}

int CurlHttpBase::debug_callback(CURL* handle, curl_infotype type, char* data, size_t size, void*) {
    if (data == nullptr || size == 0 || type > CURLINFO_HEADER_OUT || !internal_log_enabled()) {
        return 0;
    }
    try {
        // Redacted whole, then cut: a cut line can then hold no secret value.
        std::string shown = http::redact_curl_debug_piece(data, size);
        if (shown.size() > kDebugLogLimit) {
            shown.resize(kDebugLogLimit);
        }
        internal_log(LOG_CLASS_DEBUG, "CurlHttpBase::debug_callback curl[%x] type[%d] msg=[%s]",
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)), static_cast<int>(type),
                     shown.c_str());
    } catch (const std::exception&) {
        internal_log(LOG_CLASS_ERROR, "CurlHttpBase::debug_callback exception");
    }
    return 0;
}

}  // namespace network
}  // namespace base
}  // namespace drovik
}  // namespace quendra
