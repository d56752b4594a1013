/*
 * Runs HTTP transfers one after another on a single reusable libcurl handle. A command is
 * installed by set_trans_task_cmd, which turns it into curl options; libcurl then calls back for
 * headers, body, upload data and progress, and the callbacks store what arrives in the command or
 * its file. At the end set_curl_result must come before the switch to STATE_COMPLETE, because that
 * state settles the file, decodes gzip and reports according to the command's result. In sub-chunk
 * mode the body is cut into frames that go out one at a time, each waiting for set_http_resume.
 * Returning to STATE_IDLE detaches the command and frees what the options pointed to.
 */
#include "base/http/http_curl_easy.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>

#include <boost/filesystem.hpp>

#include "base/http/curl_option.h"
#include "base/http/http_curl_cmd.h"
#include "base/http/http_engine.h"
#include "base/http/gzip_decoder.h"
#include "base/http/http_log_redaction.h"
#include "base/http/http_memory_block.h"
#include "base/http/http_set_cookie_cache.h"
#include "base/http/http_sub_chunk_frame.h"
#include "base/log.h"
#include "base/platform_api_mac.h"
#include "base/util.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

namespace {

// More distinct response header names than this are not stored.
const size_t kMaxResponseHeaders = 100;
// With this many sub-chunks queued the transfer stops receiving.
const size_t kSubChunkPauseThreshold = 11;
// Bodies grow by doubling up to this size, then by half their size (in whole kBodyGrowStep).
const uint64_t kBodyDoublingLimit = 524288;
const uint64_t kBodyGrowStep = 16384;
uint64_t now_tick() {
    long long tick = platform::get_tick_count();
    // A negative tick would become a huge unsigned number when cast, so it counts as 0.
    return tick < 0 ? 0 : static_cast<uint64_t>(tick);
}

// Header lines are ASCII: trimmed of the C locale's white space without a
// locale look-up for every line.
bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string trimmed(const char* first, const char* last) {
    // Works on a range that need not be zero-terminated; a range of nothing but white space gives
    // an empty string.
    while (first < last && is_c_space(*first)) {
        ++first;
    }
    while (last > first && is_c_space(last[-1])) {
        --last;
    }
    return std::string(first, last);
}

// A snapshot of a block: size bytes of data from first, inside capacity bytes from begin. It does
// not follow later calls of set_first or set_last, so code that moves the data has to update or
// retake it.
struct BlockView {
    char* first;
    unsigned size;
    unsigned capacity;
    char* begin;
};

// The data range of a block; false (and a logged check) when it cannot be read.
bool view(const boost::shared_ptr<HttpMemoryBlock>& block, BlockView& out) {
    if (!block) {
        return false;
    }
    out = BlockView{nullptr, 0, 0, nullptr};
    if (block->get_first(&out.first) != 0 || block->get_size(&out.size) != 0 ||
        block->get_capacity(&out.capacity) != 0 || block->get_begin(&out.begin) != 0) {
        LVX_ASSERT_FAIL();
        return false;
    }
    return true;
}

// Doubling up to kBodyDoublingLimit, then by half again: a step of fixed
// size would copy the whole body on every few writes of a large download.
uint64_t grown_body_capacity(uint64_t capacity, uint64_t needed) {
    // From 16384 with 40000 needed this doubles to 32768 and then 65536. From 524288 with 530000
    // needed, doubling would pass the limit, so half again is taken instead: 786432, already a
    // whole multiple of the step.
    uint64_t grown = capacity == 0 ? kBodyGrowStep : capacity;
    while (grown < needed) {
        grown *= 2;
    }
    if (grown > kBodyDoublingLimit) {
        const uint64_t half_again = capacity + capacity / 2;
        grown = (std::max(needed, half_again) + kBodyGrowStep - 1) / kBodyGrowStep * kBodyGrowStep;
        // Near the maximum body size the extra room is cut down to that maximum, but never below
        // what the caller needs now.
        grown = std::max(needed, std::min(grown, kHttpMaxBodySize));
    }
    return grown;
}

bool starts_with_https(const std::string& url) { return url.compare(0, 8, "https://") == 0; }

}  // namespace

HttpCurlEasy::HttpCurlEasy(HttpCurlEasyCallback callback)
    : _callback(callback),
      _curl(nullptr),
      _last_access_tickcount(0),
      _state(STATE_IDLE),
      _header_list(nullptr),
      _resolve_list(nullptr),
      _mime(nullptr),
      _verify_refused(false),
      _debug_wanted(false),
      _cancelled(false),
      _sub_chunked_mode(false),
      _paused(false),
      _sub_chunk_delivering(false),
      _sub_chunk_cutting(false),
      _sub_chunk_gzip_checked(false),
      _sub_chunk_cut(false),
      _sub_chunk_stopped(false),
      _sub_chunk_finished(false),
      _sub_chunk_broken(false),
      _completed(false),
      _range_checked(false) {
    std::memset(_error_buffer, 0, sizeof(_error_buffer));
    _curl = curl_easy_init();
    // The object stays usable without a handle: installing a command then answers
    // BROWSER_CODE_NOT_INITIALIZED.
    if (_curl == nullptr) {
        LVX_ASSERT_FAIL();
        _last_access_tickcount = now_tick();
        return;
    }
    // libcurl keeps the address of this member, so the buffer must live as long as the handle; the
    // destructor cleans the handle up first.
    LVX_CURL_SET(_curl, CURLOPT_ERRORBUFFER, _error_buffer);
    LVX_CURL_SET(_curl, CURLOPT_FOLLOWLOCATION, 1L);
    LVX_CURL_SET(_curl, CURLOPT_MAXREDIRS, 128L);
    // Progress reporting has to be on, or libcurl would not call cb_progress, which is the way a
    // cancel reaches a running transfer.
    LVX_CURL_SET(_curl, CURLOPT_NOPROGRESS, 0L);
    LVX_CURL_SET(_curl, CURLOPT_XFERINFOFUNCTION, &HttpCurlEasy::cb_progress);
    LVX_CURL_SET(_curl, CURLOPT_XFERINFODATA, this);
    LVX_CURL_SET(_curl, CURLOPT_HEADERFUNCTION, &HttpCurlEasy::cb_trans_header_write);
    LVX_CURL_SET(_curl, CURLOPT_HEADERDATA, this);
    LVX_CURL_SET(_curl, CURLOPT_WRITEFUNCTION, &HttpCurlEasy::cb_body_write);
    LVX_CURL_SET(_curl, CURLOPT_WRITEDATA, this);
    LVX_CURL_SET(_curl, CURLOPT_READFUNCTION, &HttpCurlEasy::cb_trans_read);
    LVX_CURL_SET(_curl, CURLOPT_READDATA, this);
    // Peer and host are always verified; a handle that cannot promise it carries no request.
    if (curl_easy_setopt(_curl, CURLOPT_SSL_VERIFYPEER, 1L) != CURLE_OK ||
        curl_easy_setopt(_curl, CURLOPT_SSL_VERIFYHOST, 2L) != CURLE_OK) {
        LVX_ASSERT_FAIL();
        _verify_refused = true;
    }
    // Without the bundle libcurl's own default store applies; a resource
    // folder that could not be found must not make a file in the working
    // directory the trust store.
    const std::string ca_path = ca_bundle_path();
    if (!ca_path.empty()) {
        if (curl_easy_setopt(_curl, CURLOPT_CAINFO, ca_path.c_str()) != CURLE_OK) {
            internal_log(LOG_CLASS_ERROR, "set CURLOPT_CAINFO error ");
            _verify_refused = true;
        }
    }
    // Decided once per handle: if the level is 0 now, raising it later does not install the debug
    // callback on this handle.
    if (_callback.get_debug_level && _callback.get_debug_level() >= 1) {
        _debug_wanted = true;
        LVX_CURL_SET(_curl, CURLOPT_DEBUGFUNCTION, &HttpCurlEasy::cb_debug);
        LVX_CURL_SET(_curl, CURLOPT_DEBUGDATA, this);
        LVX_CURL_SET(_curl, CURLOPT_VERBOSE, 1L);
    }
    // Sets the lowest version accepted; newer TLS versions can still be negotiated.
    LVX_CURL_SET(_curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    LVX_CURL_SET(_curl, CURLOPT_BUFFERSIZE, 65536L);
    // Keeps libcurl from using signals for time-outs, which do not work well in a program with
    // several threads.
    LVX_CURL_SET(_curl, CURLOPT_NOSIGNAL, 1L);
    _last_access_tickcount = now_tick();
}

HttpCurlEasy::~HttpCurlEasy() {
    if (_curl != nullptr) {
        // The handle goes first, as its options still point to the header list, the resolve list,
        // the form and the upload block that are released below.
        curl_easy_cleanup(_curl);
        _curl = nullptr;
    }
    free_request_resources();
    _cmd.reset();
    boost::recursive_mutex::scoped_lock lock(_header_mutex);
    _map_response_header.clear();
}

// libcurl does not copy these lists or the form, so this may run only when no transfer uses them.
// Clearing each pointer makes a second call harmless.
void HttpCurlEasy::free_request_resources() {
    if (_header_list != nullptr) {
        curl_slist_free_all(_header_list);
        _header_list = nullptr;
    }
    if (_resolve_list != nullptr) {
        curl_slist_free_all(_resolve_list);
        _resolve_list = nullptr;
    }
    if (_mime != nullptr) {
        curl_mime_free(_mime);
        _mime = nullptr;
    }
}

// Needed before a handle carries another transfer, because going idle does not reset these flags.
// A _completed left set would swallow the next completion, and a _range_checked left set would
// skip the check for an ignored range.
void HttpCurlEasy::init_data() {
    _sub_chunked_mode = false;
    _paused = false;
    _sub_chunk_delivering = false;
    _sub_chunk_cutting = false;
    _sub_chunk_gzip_checked = false;
    _sub_chunk_cut = false;
    _sub_chunk_stopped = false;
    _sub_chunk_finished = false;
    _sub_chunk_broken = false;
    _completed = false;
    _range_checked = false;
}

CURL* HttpCurlEasy::get_curl_handle() { return _curl; }

void HttpCurlEasy::update_access_tickcount() { _last_access_tickcount = now_tick(); }

int HttpCurlEasy::get_cookie() const { return _cmd ? _cmd->_cookie : -1; }

BrowserCode HttpCurlEasy::set_trans_task_cmd(const boost::shared_ptr<AddTransTaskCmd>& cmd) {
    _last_access_tickcount = now_tick();
    unsigned upload_capacity = 0;
    // The capacity of the outgoing command's upload block is read before the command is released,
    // since the block may go with it. It is handed to unalloc only afterwards, when this handle no
    // longer holds the memory.
    if (_cmd && _cmd->get_task_cmd_type() == AddTransTaskCmd::TYPE_UPLOAD_MEMORY) {
        AddTransTaskUploadMemoryCmd* upload = dynamic_cast<AddTransTaskUploadMemoryCmd*>(_cmd.get());
        if (upload == nullptr || !upload->_upload || upload->_upload->get_capacity(&upload_capacity) != 0) {
            upload_capacity = 0;
        }
    }
    _cmd.reset();
    if (upload_capacity != 0) {
        if (_callback.unalloc) {
            _callback.unalloc(upload_capacity);
        } else {
            LVX_ASSERT_FAIL();
        }
    }
    _cmd = cmd;
    // An empty command is how the handle is detached: the options are cleared and nothing new is
    // set.
    if (!_cmd) {
        reset_curl();
        return BROWSER_CODE_SUCCESS;
    }
    LVX_CHECK_RETURN(_curl != nullptr, BROWSER_CODE_NOT_INITIALIZED);
    set_http_timeout(_cmd);
    set_http_url(_cmd);
    // libcurl formats its diagnostics whenever it is verbose: only worth it
    // when the pieces can reach a log callback.
    if (_debug_wanted) {
        LVX_CURL_SET(_curl, CURLOPT_VERBOSE, internal_log_enabled() ? 1L : 0L);
    }
    // A signed https request is never downgraded by a redirect.
    const char* redirect_protocols = starts_with_https(_cmd->_url) ? "https" : "http,https";
    // Unlike most options here, a refusal ends the set-up: without this limit libcurl's own
    // default list of redirect protocols would apply.
    if (curl_easy_setopt(_curl, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols) != CURLE_OK) {
        LVX_ASSERT_FAIL();
        return BROWSER_CODE_FAILED;
    }
    set_http_cookie(_cmd);
    set_http_header(_cmd);
    // Only switches the mode on; a command without sub-chunks does not switch it off, which is
    // left to init_data.
    if (_cmd->_sub_chunked) {
        _sub_chunked_mode = true;
    }
    switch (_cmd->get_task_cmd_type()) {
        case AddTransTaskCmd::TYPE_DOWNLOAD_TO_MEMORY:
            break;
        case AddTransTaskCmd::TYPE_UPLOAD_MEMORY: {
            AddTransTaskUploadMemoryCmd* upload = dynamic_cast<AddTransTaskUploadMemoryCmd*>(_cmd.get());
            BlockView v;
            if (upload != nullptr && view(upload->_upload, v) && v.first != nullptr && v.size > 0) {
                // Not copied: the command keeps the block alive until the handle drops it.
                LVX_CURL_SET(_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(v.size));
                LVX_CURL_SET(_curl, CURLOPT_POSTFIELDS, v.first);
            } else {
                // An empty body is still a POST.
                LVX_CURL_SET(_curl, CURLOPT_POSTFIELDSIZE, 0L);
                // An empty string and not null: with a null pointer libcurl would fetch the body
                // through the read callback, which aborts for any command that is not a form
                // upload.
                LVX_CURL_SET(_curl, CURLOPT_POSTFIELDS, "");
            }
            break;
        }
        case AddTransTaskCmd::TYPE_UPLOAD_FORM_FROM_CALLBACK: {
            AddTransTaskUploadFormFromCallbackCmd* form =
                dynamic_cast<AddTransTaskUploadFormFromCallbackCmd*>(_cmd.get());
            // A form still present here belongs to an earlier request that was not released;
            // replacing the pointer would lose it.
            if (_mime != nullptr || form == nullptr) {
                LVX_ASSERT_FAIL();
                break;
            }
            _mime = curl_mime_init(_curl);
            curl_mimepart* part = _mime != nullptr ? curl_mime_addpart(_mime) : nullptr;
            // The part announces its length up front, and cb_trans_read must deliver exactly that
            // many bytes. No seek function is given, so libcurl cannot rewind the form by itself.
            if (part == nullptr || curl_mime_name(part, "filename") != CURLE_OK ||
                curl_mime_filename(part, "name") != CURLE_OK ||
                curl_mime_type(part, "application/octet-stream") != CURLE_OK ||
                curl_mime_data_cb(part, static_cast<curl_off_t>(form->_left_form_length),
                                  &HttpCurlEasy::cb_trans_read, nullptr, nullptr, this) != CURLE_OK) {
                LVX_ASSERT_FAIL();
            }
            LVX_CURL_SET(_curl, CURLOPT_MIMEPOST, _mime);
            break;
        }
        case AddTransTaskCmd::TYPE_DOWNLOAD_TO_FILE: {
            AddTransTaskDownloadToFileCmd* file = dynamic_cast<AddTransTaskDownloadToFileCmd*>(_cmd.get());
            if (file == nullptr) {
                LVX_ASSERT_FAIL();
                break;
            }
            // A file that cannot be set up does not fail this method; the local error is noted,
            // and set_curl_result later turns an otherwise successful transfer into a failure.
            if (file->_file.open(file->_path, file->_offset) != BROWSER_CODE_SUCCESS) {
                file->_local_error = HTTP_LOCAL_ERROR_FILE_OPEN;
                internal_log(LOG_CLASS_ERROR, "set_trans_task_cmd cookie= %d open file fail[%s]", file->_cookie,
                             file->_path.c_str());
                break;
            }
            // Cuts off what lies behind the resume point, then writes from there: with offset 600
            // a file of 1000 bytes loses its last 400. The cut does not move the write position,
            // hence the seek.
            if (file->_file.resize(file->_offset) != BROWSER_CODE_SUCCESS ||
                file->_file.seek(file->_offset) != BROWSER_CODE_SUCCESS) {
                file->_local_error = HTTP_LOCAL_ERROR_FILE_OPEN;
                internal_log(LOG_CLASS_ERROR, "set_trans_task_cmd cookie= %d resize or seek file fail[%s]", file->_cookie,
                             file->_path.c_str());
                break;
            }
            if (file->_offset >= 1) {
                // Offset 600 gives "600-", meaning from byte 600 to the end. Offset 0 sends no
                // range, so the server answers with the whole resource.
                set_http_range(std::to_string(file->_offset) + "-");
            }
            break;
        }
        default:
            LVX_ASSERT_FAIL();
            break;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlEasy::set_http_dns(const std::vector<std::string>& lines) {
    LVX_CHECK_RETURN(_curl != nullptr, BROWSER_CODE_NOT_INITIALIZED);
    if (_resolve_list != nullptr) {
        curl_slist_free_all(_resolve_list);
        _resolve_list = nullptr;
    }
    for (const std::string& line : lines) {
        // A failed append returns null and leaves the old list intact, so the result is checked
        // before it replaces _resolve_list; otherwise the lines so far would be lost.
        curl_slist* grown = curl_slist_append(_resolve_list, line.c_str());
        if (grown == nullptr) {
            LVX_ASSERT_FAIL();
            break;
        }
        _resolve_list = grown;
    }
    // libcurl reads the list when the transfer starts; it lives until the handle goes idle.
    LVX_CHECK_RETURN(curl_easy_setopt(_curl, CURLOPT_RESOLVE, _resolve_list) == CURLE_OK, BROWSER_CODE_FAILED);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlEasy::set_http_timeout(const boost::shared_ptr<AddTransTaskCmd>& cmd) {
    if (!cmd || _curl == nullptr) {
        return BROWSER_CODE_SUCCESS;
    }
    // Values below 1 mean the request has no wish of its own and leave the handle's setting as it
    // is.
    if (cmd->_connect_timeout >= 1) {
        curl_easy_setopt(_curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(cmd->_connect_timeout));
    }
    if (cmd->_timeout >= 1) {
        curl_easy_setopt(_curl, CURLOPT_TIMEOUT, static_cast<long>(cmd->_timeout));
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlEasy::set_http_url(const boost::shared_ptr<AddTransTaskCmd>& cmd) {
    LVX_CHECK_RETURN(cmd, BROWSER_CODE_INVALID_ARGUMENT);
    LVX_CURL_SET(_curl, CURLOPT_URL, cmd->_url.c_str());
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlEasy::set_http_range(const std::string& range) {
    LVX_CHECK_RETURN(!range.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    if (curl_easy_setopt(_curl, CURLOPT_RANGE, range.c_str()) != CURLE_OK) {
        LVX_ASSERT_FAIL();
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlEasy::set_http_cookie(const boost::shared_ptr<AddTransTaskCmd>& cmd) {
    LVX_CHECK_RETURN(cmd, BROWSER_CODE_INVALID_ARGUMENT);
    try {
        const std::string& cookies = cmd->_cookie_string;
        const std::string separator(HTTPENGINE_COOKIE_SEPERATOR);
        size_t start = 0;
        // Two cookies "a=1" and "b=2" joined by the separator are set as "Set-Cookie:a=1" and
        // "Set-Cookie:b=2". The piece behind the last separator is taken too, so an empty cookie
        // string still makes one round with an empty piece.
        for (;;) {
            size_t end = cookies.find(separator, start);
            std::string piece = cookies.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // A tab marks a cached cookie in libcurl's cookie-file form, which
            // carries its host scope; everything else is a Set-Cookie text.
            std::string line = piece.find('\t') != std::string::npos ? piece : "Set-Cookie:" + piece;
            LVX_CURL_SET(_curl, CURLOPT_COOKIELIST, line.c_str());
            if (end == std::string::npos) {
                break;
            }
            start = end + separator.size();
        }
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "HttpCurlEasy::set_http_cookie exception %s", e.what());
        return BROWSER_CODE_FAILED;
    } catch (...) {
        internal_log(LOG_CLASS_ERROR, "HttpCurlEasy::set_http_cookie unknow error");
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlEasy::set_http_header(const boost::shared_ptr<AddTransTaskCmd>& cmd) {
    LVX_CHECK_RETURN(cmd, BROWSER_CODE_INVALID_ARGUMENT);
    if (_header_list != nullptr) {
        curl_slist_free_all(_header_list);
        _header_list = nullptr;
    }
    // A header name with nothing behind the colon tells libcurl to leave that header out. It would
    // otherwise add "Expect: 100-continue" to larger uploads and wait for the server's answer
    // before sending the body.
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    for (size_t i = 0; list != nullptr && i < cmd->_headers.size(); ++i) {
        curl_slist* grown = curl_slist_append(list, cmd->_headers[i].c_str());
        if (grown == nullptr) {
            LVX_ASSERT_FAIL();
            // The headers gathered so far are still sent; list keeps them, as the failed append
            // did not free it.
            break;
        }
        list = grown;
    }
    // Stored in the member because libcurl reads the list during the transfer and does not copy
    // it.
    _header_list = list;
    if (curl_easy_setopt(_curl, CURLOPT_HTTPHEADER, _header_list) != CURLE_OK) {
        LVX_ASSERT_FAIL();
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlEasy::reset_curl() {
    if (_curl == nullptr) {
        return BROWSER_CODE_SUCCESS;
    }
    LVX_CURL_SET(_curl, CURLOPT_URL, static_cast<char*>(nullptr));
    // Erases all cookies held by the handle, so those of this request are not sent with the next
    // one.
    LVX_CURL_SET(_curl, CURLOPT_COOKIELIST, "ALL");
    // These options must let go of the lists and the form before free_request_resources releases
    // them.
    LVX_CURL_SET(_curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    LVX_CURL_SET(_curl, CURLOPT_RESOLVE, static_cast<curl_slist*>(nullptr));
    LVX_CURL_SET(_curl, CURLOPT_RANGE, static_cast<char*>(nullptr));
    LVX_CURL_SET(_curl, CURLOPT_MIMEPOST, static_cast<curl_mime*>(nullptr));
    LVX_CURL_SET(_curl, CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
    LVX_CURL_SET(_curl, CURLOPT_POSTFIELDSIZE, -1L);
    // Comes after the POST options, because setting those switches the handle to POST; this brings
    // it back to GET for a command that sets no body.
    LVX_CURL_SET(_curl, CURLOPT_HTTPGET, 1L);
    return BROWSER_CODE_SUCCESS;
}

void HttpCurlEasy::set_curl_easy_state(ECURLEasyState state) {
    _last_access_tickcount = now_tick();
    _state = state;
    switch (state) {
        case STATE_IDLE: {
            // Detaching resets the curl options first and the lists are freed after it; the other
            // way round the handle would hold pointers to freed memory.
            set_trans_task_cmd(boost::shared_ptr<AddTransTaskCmd>());
            _error_buffer[0] = '\0';
            free_request_resources();
            boost::recursive_mutex::scoped_lock lock(_header_mutex);
            _map_response_header.clear();
            // A flag left from a cancelled transfer would make cb_progress abort the next one at
            // once.
            _cancelled = false;
            break;
        }
        case STATE_RUNNING:
            if (!_cmd || !_callback.on_connecting) {
                LVX_ASSERT_FAIL();
                break;
            }
            _callback.on_connecting(_cmd->_cookie);
            break;
        case STATE_COMPLETE: {
            if (!_cmd || !_callback.on_http_task_complete) {
                LVX_ASSERT_FAIL();
                break;
            }
            // The file is settled before anything is reported, so a caller that hears of success
            // finds it under its final name, and a failed rename can still change the result.
            if (_cmd->get_task_cmd_type() == AddTransTaskCmd::TYPE_DOWNLOAD_TO_FILE) {
                AddTransTaskDownloadToFileCmd* file = dynamic_cast<AddTransTaskDownloadToFileCmd*>(_cmd.get());
                if (file == nullptr) {
                    LVX_ASSERT_FAIL();
                } else if (file->_result == HTTP_TASK_SUCCESS) {
                    if (file->_file.commit(true) != BROWSER_CODE_SUCCESS) {
                        file->_local_error = HTTP_LOCAL_ERROR_FILE_RENAME;
                        file->_result = HTTP_TASK_FAILED;
                        internal_log(LOG_CLASS_ERROR, "set_curl_easy_state cookie= %d reanme file fail[%s]", file->_cookie,
                                     file->_path.c_str());
                    }
                } else if (file->_keep_on_failure) {
                    // The partial file takes the final name, where a later download with an offset
                    // finds it and resumes it.
                    file->_file.commit(true);
                } else {
                    file->_file.rollback();
                }
            }
            // Works on the body in memory, so data written straight to a file is not decoded. The
            // old body's capacity is given back before the decoded block takes its place.
            if (gzip_encoded() && _cmd->_body) {
                boost::shared_ptr<HttpMemoryBlock> decoded;
                if (trans_gzip_http_memory_block(_cmd->_body, decoded) == BROWSER_CODE_SUCCESS && decoded) {
                    drop_block(_cmd->_body);
                    _cmd->_body = decoded;
                } else {
                    internal_log(LOG_CLASS_ERROR, "cookie=%d, header include content-encoding=gzip ungzip fail", _cmd->_cookie);
                    LVX_ASSERT_FAIL();
                }
            }
            if (!_sub_chunked_mode) {
                report_complete(_cmd->_result, _cmd->_body);
            } else {
                complete_sub_chunked();
            }
            break;
        }
        default:
            LVX_ASSERT_FAIL();
            break;
    }
}

void HttpCurlEasy::report_complete(int result, const boost::shared_ptr<HttpMemoryBlock>& body) {
    // Several paths can end a transfer, among them the normal end, a resume and a broken sub-chunk
    // sequence; the first one wins. The flag is set before the callback, so a call made from
    // inside it cannot report a second time.
    if (_completed) {
        return;
    }
    _completed = true;
    _sub_chunk_delivering = false;
    _callback.on_http_task_complete(_cmd->_cookie, static_cast<HttpTaskResult>(result), _cmd->_http_code,
                                    _cmd->_curl_code, _cmd->_local_error, body);
}

void HttpCurlEasy::set_curl_result(int curl_code) {
    _last_access_tickcount = now_tick();
    if (!(_cmd)) {
        LVX_ASSERT_FAIL();
        return;
    }
    _cmd->_curl_code = curl_code;
    // Only a result still marked as success is changed, so a cancel stays a cancel. A clean
    // transfer with status 404 becomes a failure, while one with status 206 stays a success.
    if (_cmd->_result == HTTP_TASK_SUCCESS && !(curl_code == CURLE_OK && _cmd->is_http_code_ok())) {
        _cmd->_result = HTTP_TASK_FAILED;
    }
    if (_cmd->_result == HTTP_TASK_SUCCESS && _cmd->_local_error != HTTP_LOCAL_ERROR_NONE) {
        // A download whose file could not be set up did not succeed.
        _cmd->_result = HTTP_TASK_FAILED;
    }
}

void HttpCurlEasy::cancel_request() {
    _last_access_tickcount = now_tick();
    // Only sets a flag. The transfer stops when libcurl next calls cb_progress, and the cancelled
    // result written below survives set_curl_result.
    _cancelled = true;
    if (!(_cmd)) {
        LVX_ASSERT_FAIL();
        return;
    }
    _cmd->_result = HTTP_TASK_CANCELLED;
}

int HttpCurlEasy::cb_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    HttpCurlEasy* self = static_cast<HttpCurlEasy*>(user);
    if (self == nullptr) {
        return 0;
    }
    // Any value other than 0 makes libcurl abort the transfer.
    return self->_cancelled ? 1 : 0;
}

BrowserCode HttpCurlEasy::get_curl_info(int info, std::string& value) {
    LVX_CHECK_RETURN(_curl != nullptr, BROWSER_CODE_NOT_INITIALIZED);
    // The kind of information is encoded in the number. Asking for a number or a list through a
    // char pointer would write a value of the wrong type into it.
    LVX_CHECK_RETURN((info & CURLINFO_TYPEMASK) == CURLINFO_STRING, BROWSER_CODE_FAILED);
    char* text = nullptr;
    LVX_CHECK_RETURN(curl_easy_getinfo(_curl, static_cast<CURLINFO>(info), &text) == CURLE_OK, BROWSER_CODE_FAILED);
    LVX_CHECK_RETURN(text != nullptr, BROWSER_CODE_FAILED);
    // The text belongs to the handle, so it is copied before another transfer can replace it.
    value = text;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlEasy::set_sub_chunked_mode() {
    _sub_chunked_mode = true;
    return BROWSER_CODE_SUCCESS;
}

int HttpCurlEasy::cb_debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    HttpCurlEasy* self = static_cast<HttpCurlEasy*>(user);
    if (self == nullptr || !self->_callback.get_debug_level || !internal_log_enabled()) {
        return 0;
    }
    try {
        // Read again for each piece, so a lowered level takes effect in the middle of a transfer.
        // Level 1 gives libcurl's messages, 2 adds headers and 3 adds bodies.
        const int level = self->_callback.get_debug_level();
        bool wanted = false;
        switch (type) {
            case CURLINFO_TEXT: wanted = level >= 1; break;
            case CURLINFO_HEADER_IN:
            case CURLINFO_HEADER_OUT: wanted = level >= 2; break;
            case CURLINFO_DATA_IN:
            case CURLINFO_DATA_OUT: wanted = level >= 3; break;
            default: break;  // TLS data never
        }
        if (wanted) {
            self->write_debug_log(static_cast<int>(type), data, size);
        }
    } catch (...) {
        // Diagnostics never disturb a transfer.
    }
    return 0;
}

BrowserCode HttpCurlEasy::write_debug_log(int type, const char* data, size_t length) {
    // The data is not zero-terminated, so the length rules; pieces shorter than two bytes are
    // refused and not logged.
    LVX_CHECK_RETURN(data != nullptr && length >= 2, BROWSER_CODE_INVALID_ARGUMENT);
    try {
        // Body bytes are logged as they are; messages and header lines go through the redaction
        // first.
        std::string text = type == CURLINFO_DATA_IN || type == CURLINFO_DATA_OUT
                               ? std::string(data, length)
                               : redact_curl_debug_piece(data, length);
        internal_log(LOG_CLASS_TRACE, "cookie=%d, info type = %d, msg=(%s)", get_cookie(), type, text.c_str());
    } catch (...) {
    }
    return BROWSER_CODE_SUCCESS;
}

// ---- Response side ----------------------------------------------------------

size_t HttpCurlEasy::cb_trans_header_write(char* data, size_t size, size_t count, void* user) {
    const size_t n = size * count;
    HttpCurlEasy* self = static_cast<HttpCurlEasy*>(user);
    if (self == nullptr) {
        LVX_ASSERT_FAIL();
        return n;
    }
    // Header trouble never stops a transfer, and nothing thrown crosses libcurl.
    try {
        self->header_write(data, n);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "cookie=%d, HttpCurlEasy::cb_trans_header_write exception %s", self->get_cookie(),
                     e.what());
    } catch (...) {
        internal_log(LOG_CLASS_ERROR, "cookie=%d, HttpCurlEasy::cb_trans_header_write unknow error", self->get_cookie());
    }
    return n;
}

// Called by libcurl with one header line at a time, without a terminating zero. Each line updates
// the map and the status, and the listener gets the map as it stands after that line.
void HttpCurlEasy::header_write(const char* data, size_t n) {
    const int cookie = get_cookie();
    if (!_cmd) {
        LVX_ASSERT_FAIL();
    }
    try {
        if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
            // A new response begins (redirect, 100 Continue): only the final one's headers are kept.
            boost::recursive_mutex::scoped_lock lock(_header_mutex);
            _map_response_header.clear();
        }
        const char* end = data + n;
        const char* colon = static_cast<const char*>(std::memchr(data, ':', n));
        // Status lines without a colon and the blank line at the end of the headers store nothing,
        // nor does a line with fewer than two characters before the colon.
        if (colon != nullptr && colon - data >= 2) {
            std::string name = trimmed(data, colon);
            std::string value = trimmed(colon + 1, end);
            // Names are stored in lower case, and get_response_header lowers its key as well, so
            // look-ups do not depend on how the server writes them.
            for (char& c : name) {
                if (c >= 'A' && c <= 'Z') {
                    c = static_cast<char>(c - 'A' + 'a');
                }
            }
            if (name == "set-cookie" && !value.empty() && _callback.on_set_cookie_arrived) {
                char* effective = nullptr;
                std::string host;
                // After a redirect the effective address differs from the requested one, and a
                // cookie belongs to the host that sent it. If the address cannot be read, the host
                // stays empty.
                if (_curl != nullptr &&
                    curl_easy_getinfo(_curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
                    effective != nullptr) {
                    host = SetCookieCache::host_of(effective);
                }
                _callback.on_set_cookie_arrived(host, value);
            }
            if (!name.empty() && !value.empty()) {
                boost::recursive_mutex::scoped_lock lock(_header_mutex);
                if (_map_response_header.size() > kMaxResponseHeaders &&
                    _map_response_header.find(name) == _map_response_header.end()) {
                    // For a cookie only the name is logged, not its value.
                    std::string shown = name == "set-cookie" ? "set-cookie:" : redact_curl_debug_piece(data, n);
                    internal_log(LOG_CLASS_ERROR, "cookie=%d, HttpCurlEasy::cb_trans_header_write header count %u, discard (%s)",
                                 cookie, static_cast<unsigned>(kMaxResponseHeaders), shown.c_str());
                } else {
                    // insert keeps the first value of a repeated name. Further set-cookie lines
                    // are therefore missing from the map, though each has already been passed to
                    // on_set_cookie_arrived above.
                    _map_response_header.insert(std::make_pair(name, value));
                }
            }
        }
    } catch (...) {
        internal_log(LOG_CLASS_ERROR, "cookie=%d, Http Header parse error", cookie);
    }
    if (_cmd) {
        long status = 0;
        // The status is updated with each header line, so body_write can already tell success from
        // failure when the first body bytes arrive.
        if (_curl == nullptr || curl_easy_getinfo(_curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
            LVX_ASSERT_FAIL();
        } else {
            _cmd->_http_code = static_cast<int>(status);
        }
        if (status != 302 && _cmd->_notify_headers && _callback.on_header_arrived) {
            // The listener runs with the header lock held. The lock is recursive, so the same
            // thread may still look up headers from inside the callback, but other threads wait
            // until it returns.
            boost::recursive_mutex::scoped_lock lock(_header_mutex);
            _callback.on_header_arrived(cookie, _cmd->_http_code, _map_response_header);
        }
    }
}

bool HttpCurlEasy::gzip_encoded() {
    std::string encoding;
    return get_response_header("content-encoding", encoding) == BROWSER_CODE_SUCCESS && encoding == "gzip";
}

size_t HttpCurlEasy::cb_body_write(char* data, size_t size, size_t count, void* user) {
    HttpCurlEasy* self = static_cast<HttpCurlEasy*>(user);
    if (self == nullptr || !self->_cmd) {
        LVX_ASSERT_FAIL();
        // A count smaller than what was offered makes libcurl end the transfer with a write error;
        // the other failure paths of the body use this too.
        return 0;
    }
    try {
        return self->body_write(data, size * count);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "cookie=%d, HttpCurlEasy::cb_body_write exception %s", self->get_cookie(),
                     e.what());
    } catch (...) {
        internal_log(LOG_CLASS_ERROR, "cookie=%d, HttpCurlEasy::cb_body_write unknow error", self->get_cookie());
    }
    return 0;
}

size_t HttpCurlEasy::body_write(const char* data, size_t n) {
    // Blocks count in 32 bits, so a larger piece cannot be stored and fails. For an empty piece 0
    // is the full count and therefore no error.
    if (n == 0 || n > 0xffffffffu) {
        return 0;
    }
    const bool ok_status = _cmd->is_http_code_ok();
    // Only answers to memory uploads with status 200 or 206 are cut into sub-chunks; other bodies
    // are collected and handed over with the completion.
    const bool cutting = ok_status && _sub_chunked_mode && _cmd->get_task_cmd_type() == AddTransTaskCmd::TYPE_UPLOAD_MEMORY;
    // Pausing before the write: libcurl hands the same bytes in again after the
    // resume, and they are written then, once.
    if (cutting && _cmd->_sub_chunk_queue.size() >= kSubChunkPauseThreshold) {
        _paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Has to come before the first write, as it decides whether these bytes go behind the old part
    // or to the start of the file.
    if (ok_status && _cmd->get_task_cmd_type() == AddTransTaskCmd::TYPE_DOWNLOAD_TO_FILE &&
        restart_ignored_range() != BROWSER_CODE_SUCCESS) {
        return 0;
    }
    BrowserCode written = ok_status ? trans_body_write_http_success(data, static_cast<unsigned>(n))
                                    : trans_body_write_http_fail(data, static_cast<unsigned>(n));
    if (written != BROWSER_CODE_SUCCESS) {
        return 0;
    }
    // A gzip body is cut only once the completion has decoded it.
    if (cutting && !_sub_chunk_cutting && !_sub_chunk_gzip_checked) {
        // Checked once, at the first body bytes, when the headers are already in. If the body is
        // gzip, cutting stays off until complete_sub_chunked turns it on.
        _sub_chunk_gzip_checked = true;
        _sub_chunk_cutting = !gzip_encoded();
    }
    if (_sub_chunk_cutting) {
        deliver_next_sub_chunk(false);
    }
    // A delivery that threw during this call has already broken the sequence, so the transfer is
    // stopped here instead of collecting more.
    return _sub_chunk_broken ? 0 : n;
}

BrowserCode HttpCurlEasy::trans_body_write_http_success(const char* data, unsigned length) {
    LVX_CHECK_RETURN(_cmd, BROWSER_CODE_NOT_INITIALIZED);
    BrowserCode ret = BROWSER_CODE_SUCCESS;
    switch (_cmd->get_task_cmd_type()) {
        case AddTransTaskCmd::TYPE_DOWNLOAD_TO_MEMORY:
        case AddTransTaskCmd::TYPE_UPLOAD_MEMORY:
        case AddTransTaskCmd::TYPE_UPLOAD_FORM_FROM_CALLBACK:
            ret = trans_body_write_download_to_memory(data, length);
            break;
        case AddTransTaskCmd::TYPE_DOWNLOAD_TO_FILE:
            ret = trans_body_write_download_to_file(data, length);
            break;
        default:
            LVX_ASSERT_FAIL();
            return BROWSER_CODE_SUCCESS;
    }
    LVX_CHECK_RETURN(ret == BROWSER_CODE_SUCCESS, BROWSER_CODE_FAILED);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlEasy::trans_body_write_http_fail(const char* data, unsigned length) {
    // An error page of a file download stays in memory, out of the file.
    return trans_body_write_download_to_memory(data, length);
}

BrowserCode HttpCurlEasy::trans_body_write_download_to_memory(const char* data, unsigned length) {
    LVX_CHECK_RETURN(data != nullptr && length != 0, BROWSER_CODE_INVALID_ARGUMENT);
    LVX_CHECK_RETURN(_cmd, BROWSER_CODE_NOT_INITIALIZED);
    LVX_CHECK_RETURN(_callback.alloc, BROWSER_CODE_NOT_INITIALIZED);
    // The first block is just as large as the first piece; growth begins with the second.
    if (!_cmd->_body) {
        BrowserCode ret = _callback.alloc(length, _cmd->_body);
        LVX_CHECK_RETURN(ret == BROWSER_CODE_SUCCESS && _cmd->_body, BROWSER_CODE_FAILED);
    }
    BlockView body;
    LVX_CHECK_RETURN(view(_cmd->_body, body), BROWSER_CODE_FAILED);
    LVX_CHECK_RETURN(body.capacity >= body.size && body.first >= body.begin, BROWSER_CODE_FAILED);
    // Added in 64 bits, so that two 32-bit lengths cannot wrap round and pass the limit check.
    const uint64_t needed = static_cast<uint64_t>(body.size) + length;
    if (needed > kHttpMaxBodySize) {
        _cmd->_local_error = HTTP_LOCAL_ERROR_BODY_TOO_LARGE;
        internal_log(LOG_CLASS_ERROR, "cookie=%d, body over %llu bytes", _cmd->_cookie,
                     static_cast<unsigned long long>(kHttpMaxBodySize));
        return BROWSER_CODE_FAILED;
    }
    const uint64_t consumed = static_cast<uint64_t>(body.first - body.begin);
    if (consumed + needed > body.capacity) {
        // Sub-chunks are read off the front. Moving the rest down only pays
        // when it frees at least half the block; otherwise the block grows.
        if (needed <= body.capacity && body.size <= body.capacity / 2) {
            platform::memory_move(body.begin, body.capacity, body.first, body.size);
            // The front first: the block refuses a last before its first.
            LVX_CHECK_RETURN(_cmd->_body->set_first(body.begin) == 0 &&
                                 _cmd->_body->set_last(body.begin + body.size) == 0,
                             BROWSER_CODE_FAILED);
            body.first = body.begin;
        } else {
            // The needed size leaves out the part already read off, so the new block may be no
            // larger than the old one and still have room: capacity 1000 with 750 needed stays at
            // 1000.
            const uint64_t capacity = grown_body_capacity(body.capacity, needed);
            boost::shared_ptr<HttpMemoryBlock> grown;
            BrowserCode ret = _callback.alloc(static_cast<unsigned>(capacity), grown);
            LVX_CHECK_RETURN(ret == BROWSER_CODE_SUCCESS, ret);
            LVX_CHECK_RETURN(grown, BROWSER_CODE_CREATE_FAILED);
            BlockView g;
            LVX_CHECK_RETURN(view(grown, g) && g.begin != nullptr && g.capacity >= needed, BROWSER_CODE_FAILED);
            platform::memory_copy(g.begin, g.capacity, body.first, body.size);
            LVX_CHECK_RETURN(grown->set_last(g.begin + body.size) == 0, BROWSER_CODE_FAILED);
            // The old block is released only after its unread bytes are copied; for that moment
            // both blocks count against the allocation budget.
            drop_block(_cmd->_body);
            _cmd->_body = grown;
            // The view still described the dropped block, and the append below writes through it.
            body = BlockView{g.begin, body.size, g.capacity, g.begin};
        }
    }
    char* end = body.first + body.size;
    platform::memory_copy(end, static_cast<unsigned>(body.begin + body.capacity - end), data, length);
    // Moving the end is what makes the new bytes part of the body; until then they lie in unused
    // room.
    LVX_CHECK_RETURN(_cmd->_body->set_last(end + length) == 0, BROWSER_CODE_FAILED);
    return BROWSER_CODE_SUCCESS;
}

void HttpCurlEasy::drop_block(boost::shared_ptr<HttpMemoryBlock>& block) {
    // Read while the block is still held, because it is needed after the pointer is gone. Each
    // alloc is to be matched by an unalloc of the same capacity; an empty pointer or an unreadable
    // capacity reports nothing.
    unsigned capacity = 0;
    if (!block || block->get_capacity(&capacity) != 0) {
        capacity = 0;
    }
    block.reset();
    if (capacity != 0 && _callback.unalloc) {
        _callback.unalloc(capacity);
    }
}

BrowserCode HttpCurlEasy::trans_body_write_download_to_file(const char* data, unsigned length) {
    LVX_CHECK_RETURN(data != nullptr && length != 0, BROWSER_CODE_FAILED);
    AddTransTaskDownloadToFileCmd* file = dynamic_cast<AddTransTaskDownloadToFileCmd*>(_cmd.get());
    LVX_CHECK_RETURN(file != nullptr, BROWSER_CODE_FAILED);
    if (file->_file.write(data, static_cast<int>(length)) != BROWSER_CODE_SUCCESS) {
        // The first local error is kept, so a write that fails because the file was never opened
        // still reports the open failure.
        if (file->_local_error == HTTP_LOCAL_ERROR_NONE) {
            file->_local_error = HTTP_LOCAL_ERROR_FILE_WRITE;
        }
        internal_log(LOG_CLASS_ERROR, "trans_body_write_download_to_file cookie= %d write file fail[%s]", file->_cookie,
                     file->_path.c_str());
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

// A server that ignores the range answers 200 with the whole resource: the
// file then starts again from its first byte instead of taking the whole
// resource behind the part it already holds.
BrowserCode HttpCurlEasy::restart_ignored_range() {
    if (_range_checked) {
        return BROWSER_CODE_SUCCESS;
    }
    // Marked before the work, since only the first body bytes may trigger a restart; a later one
    // would wipe what this transfer has already written.
    _range_checked = true;
    AddTransTaskDownloadToFileCmd* file = dynamic_cast<AddTransTaskDownloadToFileCmd*>(_cmd.get());
    // Status 206 means the range was honoured and the bytes belong behind the old part. With
    // offset 0 there is no old part, and a file that already has an error is left alone.
    if (file == nullptr || file->_offset <= 0 || file->_http_code != 200 || file->_local_error != HTTP_LOCAL_ERROR_NONE) {
        return BROWSER_CODE_SUCCESS;
    }
    if (file->_file.restart() != BROWSER_CODE_SUCCESS) {
        file->_local_error = HTTP_LOCAL_ERROR_FILE_WRITE;
        internal_log(LOG_CLASS_ERROR, "trans_body_write_download_to_file cookie= %d write file fail[%s]", file->_cookie,
                     file->_path.c_str());
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

// Feeds the form to libcurl from blocks that the reader supplies. A block only partly used stays
// in the command for the next call. Returning 0 ends the form, and CURL_READFUNC_ABORT fails the
// transfer.
size_t HttpCurlEasy::cb_trans_read(char* buffer, size_t size, size_t count, void* user) {
    HttpCurlEasy* self = static_cast<HttpCurlEasy*>(user);
    AddTransTaskUploadFormFromCallbackCmd* form =
        self != nullptr ? dynamic_cast<AddTransTaskUploadFormFromCallbackCmd*>(self->_cmd.get()) : nullptr;
    if (buffer == nullptr || form == nullptr) {
        LVX_ASSERT_FAIL();
        return CURL_READFUNC_ABORT;
    }
    if (form->_left_form_length == 0) {
        return 0;
    }
    if (form->_left_form_length < 0) {
        internal_log(LOG_CLASS_ERROR, "cookie=%d, HttpCurlEasy::cb_trans_read _len_form_data = %d ", form->_cookie,
                     static_cast<int>(form->_left_form_length));
        return CURL_READFUNC_ABORT;
    }
    int64_t room = static_cast<int64_t>(size * count);
    if (room < 1) {
        return 0;
    }
    size_t copied = 0;
    // One call may use several blocks. With room for 100 and blocks of 60 and 80, it takes 60 and
    // then 40; the other 40 bytes go out first in the next call.
    while (room >= 1 && form->_left_form_length >= 1) {
        if (!form->_form_block) {
            BrowserCode ret = BROWSER_CODE_FAILED;
            try {
                if (form->_callback.read_form_data) {
                    ret = form->_callback.read_form_data(form->_cookie, form->_form_block);
                }
            } catch (...) {
                // An exception must not pass through libcurl's C code, so it is treated like a
                // refused read.
                ret = BROWSER_CODE_FAILED;
            }
            if (ret != BROWSER_CODE_SUCCESS || !form->_form_block) {
                internal_log(LOG_CLASS_ERROR,
                             "cookie=%d, AddTransTaskUploadFormFromCallbackCmd call chunck read (left len form data = "
                             "%lld) ",
                             form->_cookie, static_cast<long long>(form->_left_form_length));
                LVX_ASSERT_FAIL();
                form->_form_block.reset();
                return CURL_READFUNC_ABORT;
            }
        }
        BlockView block;
        if (!view(form->_form_block, block) || block.first == nullptr) {
            LVX_ASSERT_FAIL();
            form->_form_block.reset();
            return CURL_READFUNC_ABORT;
        }
        if (block.size == 0) {
            // Asking again would loop for ever inside libcurl: a reader with nothing to give has failed.
            internal_log(LOG_CLASS_ERROR,
                         "cookie=%d, AddTransTaskUploadFormFromCallbackCmd empty block (left len form data = %lld) ",
                         form->_cookie, static_cast<long long>(form->_left_form_length));
            self->drop_block(form->_form_block);
            return CURL_READFUNC_ABORT;
        }
        // Limited by the remaining form length as well: a reader that supplies more than was
        // announced must not make the part longer than its declared size.
        int64_t take = std::min<int64_t>(std::min<int64_t>(block.size, room), form->_left_form_length);
        std::memcpy(buffer + copied, block.first, static_cast<size_t>(take));
        form->_form_block->set_first(block.first + take);
        copied += static_cast<size_t>(take);
        room -= take;
        form->_left_form_length -= take;
        // Compared with the size from before set_first, so equality means the block is used up;
        // dropping it makes the next round ask the reader for another.
        if (static_cast<int64_t>(block.size) == take) {
            self->drop_block(form->_form_block);
        }
    }
    return copied;
}

BrowserCode HttpCurlEasy::get_response_header(const std::string& name, std::string& value) {
    std::string key(name);
    for (char& c : key) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // value is written only when the header is found; on failure the caller keeps what it had.
    LVX_CHECK_RETURN(!key.empty(), BROWSER_CODE_FAILED);
    boost::recursive_mutex::scoped_lock lock(_header_mutex);
    std::map<std::string, std::string>::const_iterator it = _map_response_header.find(key);
    if (it == _map_response_header.end()) {
        return BROWSER_CODE_FAILED;
    }
    value = it->second;
    return BROWSER_CODE_SUCCESS;
}

// ---- Sub-chunks -------------------------------------------------------------

BrowserCode HttpCurlEasy::http_memory_block_to_sub_checked_block(boost::shared_ptr<HttpMemoryBlock>& source,
                                                                 boost::shared_ptr<HttpMemoryBlock>& out) {
    if (!source) {
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    BlockView src;
    LVX_CHECK_RETURN(view(source, src) && src.first != nullptr && src.size > 0, BROWSER_CODE_INVALID_ARGUMENT);
    SubChunkFrame frame;
    SubChunkFrameStatus status =
        find_sub_chunk_frame(reinterpret_cast<const unsigned char*>(src.first), src.size, frame);
    if (status == SUB_CHUNK_FRAME_INVALID) {
        internal_log(LOG_CLASS_ERROR, "http_memory_block_to_sub_checked_block failed len = %d ", static_cast<int>(src.size));
        return BROWSER_CODE_FAILED;
    }
    if (status != SUB_CHUNK_FRAME_COMPLETE) {
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    LVX_CHECK_RETURN(_callback.alloc, BROWSER_CODE_NOT_INITIALIZED);
    BrowserCode ret = _callback.alloc(static_cast<unsigned>(frame.payload_length), out);
    LVX_CHECK_RETURN(ret == BROWSER_CODE_SUCCESS, ret);
    BlockView o;
    LVX_CHECK_RETURN(out && view(out, o) && o.begin != nullptr && o.capacity >= frame.payload_length,
                     BROWSER_CODE_FAILED);
    // A frame with payload offset 3, payload length 5 and frame length 10 yields bytes 3 to 7, and
    // the source then starts at byte 10. The copy lets the caller keep the sub-chunk while the
    // body goes on growing or moving.
    platform::memory_copy(o.begin, o.capacity, src.first + frame.payload_offset,
                          static_cast<unsigned>(frame.payload_length));
    out->set_last(o.begin + frame.payload_length);
    // The rest stays where it is: the next cut reads on from there, and the
    // body write moves it down only when the block runs out of room.
    source->set_first(src.first + frame.frame_length);
    return BROWSER_CODE_SUCCESS;
}

// Frames are cut as the caller takes them, never more than the pause
// threshold ahead: a body of thousands of tiny frames holds a dozen blocks,
// not thousands.
void HttpCurlEasy::fill_sub_chunk_queue() {
    std::deque<boost::shared_ptr<HttpMemoryBlock> >& queue = _cmd->_sub_chunk_queue;
    while (_sub_chunk_cutting && !_sub_chunk_stopped && _cmd->_body && queue.size() < kSubChunkPauseThreshold) {
        unsigned size = 0;
        if (_cmd->_body->get_size(&size) != 0 || size == 0) {
            return;
        }
        boost::shared_ptr<HttpMemoryBlock> chunk;
        BrowserCode ret = http_memory_block_to_sub_checked_block(_cmd->_body, chunk);
        if (ret == BROWSER_CODE_FAILED) {
            // What follows is no frame, and more bytes would not change that. The remainder stays
            // in the body, where the completion finds it.
            _sub_chunk_stopped = true;
            return;
        }
        if (ret != BROWSER_CODE_SUCCESS || !chunk) {
            return;
        }
        // Remembers that at least one frame was found; only then can left-over bytes count as
        // trailing data and not as a body without frames.
        _sub_chunk_cut = true;
        queue.push_back(chunk);
    }
}

namespace {
// Blank lines after the last frame are not data.
bool holds_data(const boost::shared_ptr<HttpMemoryBlock>& block) {
    BlockView v;
    if (!view(block, v) || v.first == nullptr) {
        return false;
    }
    for (unsigned i = 0; i < v.size; ++i) {
        // The cast matters for bytes from 0x80 up, which as a negative char would be outside the
        // range isspace accepts.
        if (!std::isspace(static_cast<unsigned char>(v.first[i]))) {
            return true;
        }
    }
    return false;
}
}  // namespace

// While the transfer runs at least one sub-chunk stays queued: the last one
// of a response always travels with the completion.
void HttpCurlEasy::deliver_next_sub_chunk(bool finished) {
    // One sub-chunk is out at a time: until set_http_resume clears the flag, arriving data only
    // collects in the body.
    if (_sub_chunk_delivering || _completed || _sub_chunk_broken) {
        return;
    }
    fill_sub_chunk_queue();
    std::deque<boost::shared_ptr<HttpMemoryBlock> >& queue = _cmd->_sub_chunk_queue;
    // Bytes after the frames that are no frame of their own: every frame goes
    // out as a sub-chunk and the completion carries them, as a failure.
    const bool trailing = finished && _sub_chunk_cut && _cmd->_result == HTTP_TASK_SUCCESS && queue.size() <= 1 &&
                          holds_data(_cmd->_body);
    // At the end with three queued, two go out one by one and the third travels with the
    // completion. With trailing bytes the last one goes out here as well, because the completion
    // has to carry those bytes instead.
    if (queue.size() >= 2 || (trailing && queue.size() == 1)) {
        boost::shared_ptr<HttpMemoryBlock> chunk = queue.front();
        queue.pop_front();
        // Set before the callback: a caller that resumes from inside it clears the flag, and
        // setting it afterwards would leave the sequence waiting for a resume that has already
        // come.
        _sub_chunk_delivering = true;
        try {
            if (_callback.on_http_task_sub_chunked) {
                _callback.on_http_task_sub_chunked(_cmd->_cookie, chunk);
            }
        } catch (const std::exception& e) {
            internal_log(LOG_CLASS_ERROR, "cookie=%d, HttpCurlEasy::deliver_next_sub_chunk exception %s",
                         _cmd->_cookie, e.what());
            break_sub_chunked(finished);
        } catch (...) {
            internal_log(LOG_CLASS_ERROR, "cookie=%d, HttpCurlEasy::deliver_next_sub_chunk unknow error", _cmd->_cookie);
            break_sub_chunked(finished);
        }
        return;
    }
    // A single queued sub-chunk is held back, since it may turn out to be the last one.
    if (!finished) {
        return;
    }
    // The queue is empty at this point, because with trailing bytes a last queued sub-chunk was
    // sent out above and the next resume leads here.
    if (trailing) {
        internal_log(LOG_CLASS_ERROR, "cookie=%d, bytes after the last sub-chunk are no frame", _cmd->_cookie);
        _cmd->_local_error = HTTP_LOCAL_ERROR_SUB_CHUNK_TRAILING;
        report_complete(HTTP_TASK_FAILED, _cmd->_body);
        return;
    }
    // The last sub-chunk becomes the body of the completion, so the caller does not get it
    // separately.
    if (queue.size() == 1) {
        boost::shared_ptr<HttpMemoryBlock> chunk = queue.front();
        queue.pop_front();
        report_complete(_cmd->_result, chunk);
        return;
    }
    // No frame in the body: it reaches the caller whole.
    report_complete(_cmd->_result, _cmd->_body);
}

// A sub-chunk that could not be handed on: the order is broken, so nothing
// more goes out. A running transfer fails at its next body write (or now,
// through the caller of the write), a finished one completes now.
void HttpCurlEasy::break_sub_chunked(bool finished) {
    _sub_chunk_broken = true;
    _sub_chunk_delivering = false;
    _cmd->_sub_chunk_queue.clear();
    // While the transfer still runs, the flag alone is enough: body_write returns 0 and libcurl
    // ends the transfer, whose completion then reports the failure.
    if (finished) {
        end_sub_chunked(HTTP_TASK_FAILED);
    }
}

void HttpCurlEasy::complete_sub_chunked() {
    // Set first, so that resumes arriving after this point count as finished even when their
    // caller passes false.
    _sub_chunk_finished = true;
    if (_cmd->_result == HTTP_TASK_CANCELLED || _sub_chunk_broken) {
        end_sub_chunked(_sub_chunk_broken ? HTTP_TASK_FAILED : HTTP_TASK_CANCELLED);
        return;
    }
    // A gzip body is cut only now, once decoded; a body of a failing status never.
    _sub_chunk_cutting = _cmd->is_http_code_ok() && _cmd->get_task_cmd_type() == AddTransTaskCmd::TYPE_UPLOAD_MEMORY;
    // May send one sub-chunk and return; each later resume then continues here until the
    // completion itself is reported.
    deliver_next_sub_chunk(true);
}

// The caller gave up on the request (or the task stops): it is not asked to
// take what is queued.
void HttpCurlEasy::end_sub_chunked(HttpTaskResult result) {
    if (!_cmd || _completed) {
        return;
    }
    _cmd->_result = result;
    // The queue is emptied and the completion carries no body, so the caller gets nothing more of
    // the response.
    _cmd->_sub_chunk_queue.clear();
    report_complete(result, boost::shared_ptr<HttpMemoryBlock>());
}

BrowserCode HttpCurlEasy::set_http_resume(bool finished) {
    _sub_chunk_delivering = false;
    LVX_CHECK_RETURN(_cmd, BROWSER_CODE_INVALID_ARGUMENT);
    // Sending the next sub-chunk also refills the queue from the body, so the size tested below
    // already includes the frames that were waiting there.
    deliver_next_sub_chunk(finished || _sub_chunk_finished);
    // Receiving stops at 11 queued and goes on only at 1 or fewer, so the transfer does not switch
    // between the two with each sub-chunk taken.
    if (!finished && _paused && _cmd->_sub_chunk_queue.size() <= 1) {
        // Cleared before the call, because curl_easy_pause can hand over the held-back bytes at
        // once through cb_body_write, and that may pause again and set the flag anew.
        _paused = false;
        if (_curl == nullptr || curl_easy_pause(_curl, CURLPAUSE_CONT) != CURLE_OK) {
            LVX_ASSERT_FAIL();
        }
    }
    return BROWSER_CODE_SUCCESS;
}

bool HttpCurlEasy::in_sub_chunked_handle() {
    LVX_CHECK_RETURN(_cmd, false);
    // Queued sub-chunks count even when the mode flag is off, since the caller still has to take
    // them.
    return _sub_chunked_mode || !_cmd->_sub_chunk_queue.empty();
}

BrowserCode HttpCurlEasy::set_http_pause() {
    if (_curl == nullptr || curl_easy_pause(_curl, CURLPAUSE_ALL) != CURLE_OK) {
        LVX_ASSERT_FAIL();
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlEasy::trans_gzip_http_memory_block(const boost::shared_ptr<HttpMemoryBlock>& source,
                                                       boost::shared_ptr<HttpMemoryBlock>& out) {
    LVX_CHECK_RETURN(source, BROWSER_CODE_INVALID_ARGUMENT);
    BlockView src;
    LVX_CHECK_RETURN(view(source, src), BROWSER_CODE_FAILED);
    // The decoder reads straight from the source block, which must stay alive and unchanged until
    // this method returns. Its default cap is the same limit that applies to bodies as they
    // arrive.
    CGZIP2AT<1024> decoder(src.first, src.size);
    BrowserCode decoded = decoder.Init();
    if (decoded != BROWSER_CODE_SUCCESS) {
        // Only an output over the cap gets its own local error; the other decoding failures are
        // told to the caller through the return value alone.
        if (_cmd && decoded == HTTP_LOCAL_ERROR_BODY_TOO_LARGE) {
            _cmd->_local_error = HTTP_LOCAL_ERROR_BODY_TOO_LARGE;
        }
        return BROWSER_CODE_FAILED;
    }
    const uint64_t length = decoder.output_length();
    LVX_CHECK_RETURN(decoder.output() != nullptr && length > 0 && _callback.alloc, BROWSER_CODE_FAILED);
    BrowserCode ret = _callback.alloc(static_cast<unsigned>(length), out);
    LVX_CHECK_RETURN(ret == BROWSER_CODE_SUCCESS && out, BROWSER_CODE_FAILED);
    BlockView o;
    LVX_CHECK_RETURN(view(out, o) && o.begin != nullptr && o.capacity >= length, BROWSER_CODE_FAILED);
    // The decoder's buffer ends with this method, so the bytes are copied into a block from the
    // callback's allocator, which is counted like any other body.
    platform::memory_copy(o.begin, o.capacity, decoder.output(), static_cast<unsigned>(length));
    out->set_last(o.begin + length);
    return BROWSER_CODE_SUCCESS;
}

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra
