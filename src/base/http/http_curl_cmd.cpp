/*
 * Carries requests to a curl task as command objects and manages the file behind a file download.
 * Each do_work checks the task and forwards the command's stored values to it; a transfer command
 * hands over itself, so the task shares its ownership. The transfer constructors only record the
 * request, and nothing is opened or sent until the command is put on a curl handle. A download
 * file goes through open, then any number of writes, and then either commit, which gives it its
 * final name, or rollback, which restores or removes it. Both close the stream first, so errors in
 * buffered bytes surface before the file is moved.
 */
#include "base/http/http_curl_cmd.h"

#include <algorithm>
#include <exception>

#include <boost/filesystem.hpp>

#include "base/http/http_curl_task.h"
#include "base/http/http_memory_block.h"
#include "base/log.h"
#include "utility/utility.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

namespace fs = boost::filesystem;

// The outcome starts as success and later steps only downgrade it. Time-outs of 0 mean that the
// handle's own settings are left alone, since only values from 1 up are applied.
AddTransTaskCmd::AddTransTaskCmd(int cookie, const std::string& url, const std::string& cookie_string,
                                 const std::vector<std::string>& headers)
    : _cookie(cookie),
      _url(url),
      _connect_timeout(0),
      _timeout(0),
      _cookie_string(cookie_string),
      _headers(headers),
      _result(HTTP_TASK_SUCCESS),
      _local_error(HTTP_LOCAL_ERROR_NONE),
      _curl_code(0),
      _http_code(0),
      _sub_chunked(false),
      _notify_headers(true) {}

BrowserCode AddTransTaskCmd::do_work(HttpCurlTask* task) {
    LVX_CHECK_RETURN(task != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    // shared_from_this needs an existing shared pointer to the command; a command on the stack or
    // held by a plain pointer would fail here. The result shares that pointer's count instead of
    // starting a second one.
    task->add_trans_task_cmd(boost::static_pointer_cast<AddTransTaskCmd>(shared_from_this()));
    return BROWSER_CODE_SUCCESS;
}

AddTransTaskDownloadToMemoryCmd::AddTransTaskDownloadToMemoryCmd(int cookie, const std::string& url,
                                                                 const std::string& cookie_string,
                                                                 const std::vector<std::string>& headers)
    : AddTransTaskCmd(cookie, url, cookie_string, headers) {}

AddTransTaskUploadMemoryCmd::AddTransTaskUploadMemoryCmd(int cookie, const std::string& url,
                                                         const std::string& cookie_string,
                                                         const std::vector<std::string>& headers, bool sub_chunked,
                                                         const boost::shared_ptr<HttpMemoryBlock>& upload)
    : AddTransTaskCmd(cookie, url, cookie_string, headers), _upload(upload) {
    // Assigned in the body because it belongs to the base class and cannot appear in this
    // initializer list.
    _sub_chunked = sub_chunked;
}

// Both lengths start equal; the read callback counts the second one down, and 0 there marks the
// end of the form.
AddTransTaskUploadFormFromCallbackCmd::AddTransTaskUploadFormFromCallbackCmd(
    int cookie, const std::string& url, const std::string& cookie_string, const std::vector<std::string>& headers,
    int64_t form_length, int connect_timeout, int timeout, const HttpTaskCallback& callback)
    : AddTransTaskCmd(cookie, url, cookie_string, headers),
      _total_form_length(form_length),
      _left_form_length(form_length),
      _callback(callback) {
    _connect_timeout = connect_timeout;
    _timeout = timeout;
}

AddTransTaskDownloadToFileCmd::AddTransTaskDownloadToFileCmd(int cookie, const std::string& url,
                                                             const std::string& cookie_string,
                                                             const std::vector<std::string>& headers,
                                                             int64_t offset, const std::string& path,
                                                             bool keep_on_failure)
    : AddTransTaskCmd(cookie, url, cookie_string, headers),
      _offset(offset),
      _path(path),
      _keep_on_failure(keep_on_failure) {}

AddTransTaskDownloadToFileCmd::File::File() {}

// Only closes the stream. Without a commit or rollback before it, the temporary file stays on
// disk.
AddTransTaskDownloadToFileCmd::File::~File() { close(); }

BrowserCode AddTransTaskDownloadToFileCmd::File::open(const std::string& final_path, int64_t offset) {
    // Refused before the paths are changed, so a file in use keeps its names.
    if (_stream.is_open()) {
        return BROWSER_CODE_FAILED;
    }
    _final_path = final_path;
    _temp_path = final_path + ".downloading";
    _moved_final = false;
    _restarted = false;
    // Only a resume takes the file from its final name. With offset 0 an existing file there stays
    // untouched until commit.
    if (offset > 0) {
        // A file kept under its final name by an earlier failed download is resumed.
        try {
            if (fs::is_regular_file(_final_path)) {
                const int64_t length = static_cast<int64_t>(fs::file_size(_final_path));
                fs::rename(_final_path, _temp_path);
                // Set only after the rename has worked. If the rename throws, the download goes on
                // with whatever the temporary name holds, and rollback has nothing to put back.
                _moved_final = true;
                // The part the download will not replace: a file of 1000 bytes with offset 600
                // keeps 600, one of 400 bytes keeps 400.
                _restore_length = std::min(length, offset);
            }
        } catch (const std::exception& e) {
            internal_log(LOG_CLASS_ERROR, "AddTransTaskDownloadToFileCmd::File::open rename exception[%s]", e.what());
        }
    }
    try {
        std::ios::openmode mode = std::ios::out | std::ios::binary;
        if (offset > 0) {
            // Opening for both reading and writing keeps the contents but fails on a missing file,
            // so an empty one is created first. Opening for writing alone would cut the part to be
            // resumed.
            if (!fs::exists(_temp_path)) {
                std::ofstream create(_temp_path.c_str(), std::ios::out | std::ios::binary);
                if (!create) {
                    throw std::runtime_error("cannot create " + _temp_path);
                }
            }
            mode |= std::ios::in;
        } else {
            mode |= std::ios::trunc;
        }
        _stream.open(_temp_path.c_str(), mode);
        if (!_stream.is_open()) {
            throw std::runtime_error("cannot open " + _temp_path);
        }
        int64_t position = 0;
        if (offset > 0 && static_cast<int64_t>(fs::file_size(_temp_path)) >= offset) {
            position = offset;
        }
        _stream.seekp(position);
        if (!_stream) {
            throw std::runtime_error("cannot position " + _temp_path);
        }
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "AddTransTaskDownloadToFileCmd::File::open open exception[%s]", e.what());
        // Leaves the stream closed and without error bits. _moved_final is not cleared, so a
        // rollback after a failed open still returns the earlier file to its final name.
        if (_stream.is_open()) {
            _stream.close();
        }
        _stream.clear();
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode AddTransTaskDownloadToFileCmd::File::seek(int64_t position) {
    if (!_stream.is_open()) {
        return BROWSER_CODE_FAILED;
    }
    _stream.seekp(position);
    if (!_stream) {
        internal_log(LOG_CLASS_ERROR, "AddTransTaskDownloadToFileCmd::File::seek %s", "seek failed");
        // An error bit left set would make every later write on this stream fail too.
        _stream.clear();
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode AddTransTaskDownloadToFileCmd::File::write(const char* data, int length) {
    if (!_stream.is_open()) {
        return BROWSER_CODE_FAILED;
    }
    // The stream buffers, so success may only mean that the bytes were accepted; a full disk can
    // show up as late as the flush in close.
    _stream.write(data, length);
    if (!_stream) {
        internal_log(LOG_CLASS_ERROR, "AddTransTaskDownloadToFileCmd::File::write %s", "write failed");
        _stream.clear();
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode AddTransTaskDownloadToFileCmd::File::resize(int64_t length) {
    try {
        // Pending bytes first, or they would land behind the new end.
        if (_stream.is_open()) {
            _stream.flush();
        }
        // Works on the path and does not move the stream's write position, so callers seek
        // afterwards.
        fs::resize_file(_temp_path, static_cast<uintmax_t>(length));
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "AddTransTaskDownloadToFileCmd::File::resize resize_file %s", e.what());
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode AddTransTaskDownloadToFileCmd::File::restart() {
    // Cut first, then seek: without the seek the next write would land at the old position and
    // leave a gap before it. The flag is set only when both worked, because rollback uses it to
    // judge what the file holds.
    if (resize(0) != BROWSER_CODE_SUCCESS || seek(0) != BROWSER_CODE_SUCCESS) {
        return BROWSER_CODE_FAILED;
    }
    _restarted = true;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode AddTransTaskDownloadToFileCmd::File::close() {
    // Closing twice is a success, which lets commit, rollback and the destructor all call this
    // without knowing who came first.
    if (!_stream.is_open()) {
        return BROWSER_CODE_SUCCESS;
    }
    _stream.flush();
    // The flush result is saved before closing, so that a failed flush and a failed close are both
    // reported.
    bool ok = static_cast<bool>(_stream);
    _stream.close();
    if (!ok || _stream.fail()) {
        internal_log(LOG_CLASS_ERROR, "AddTransTaskDownloadToFileCmd::File::close");
        _stream.clear();
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode AddTransTaskDownloadToFileCmd::File::commit(bool overwrite) {
    // A file whose last bytes could not be written must not appear under its final name.
    if (close() != BROWSER_CODE_SUCCESS) {
        return BROWSER_CODE_FAILED;
    }
    std::string destination = _final_path;
    if (!overwrite) {
        int counter = 0;
        std::string free_path;
        // If no free name is found, the destination remains the final path itself.
        if (utility::get_non_collision_path(_final_path, counter, free_path) == BROWSER_CODE_SUCCESS) {
            destination = free_path;
        }
    }
    try {
        fs::rename(_temp_path, destination);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "AddTransTaskDownloadToFileCmd::File::commit rename %s", e.what());
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode AddTransTaskDownloadToFileCmd::File::rollback() {
    if (close() != BROWSER_CODE_SUCCESS) {
        return BROWSER_CODE_FAILED;
    }
    try {
        if (_moved_final) {
            // After a restart the file holds the resource from its first byte:
            // what arrived of the part it held before is kept.
            int64_t length = _restore_length;
            if (_restarted) {
                length = std::min(length, static_cast<int64_t>(fs::file_size(_temp_path)));
            }
            // Cut while still under the temporary name, so the final name does not show bytes that
            // are about to be removed.
            fs::resize_file(_temp_path, static_cast<uintmax_t>(length));
            fs::rename(_temp_path, _final_path);
            _moved_final = false;
            return BROWSER_CODE_SUCCESS;
        }
        // Removing a file that does not exist is no error, so this also works when none was
        // created.
        fs::remove(_temp_path);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "AddTransTaskDownloadToFileCmd::File::rollback remove %s", e.what());
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

namespace {
// A negative speed trips the assertion in debug use and is then treated as no cap.
int64_t non_negative_speed(int64_t speed) {
    if (speed < 0) {
        LVX_ASSERT_FAIL();
        return 0;
    }
    return speed;
}
}  // namespace

SendSpeedLimitCmd::SendSpeedLimitCmd(int64_t speed) : _speed(non_negative_speed(speed)) {}

BrowserCode SendSpeedLimitCmd::do_work(HttpCurlTask* task) {
    LVX_CHECK_RETURN(task != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    task->set_send_speed(_speed);
    return BROWSER_CODE_SUCCESS;
}

RecvSpeedLimitCmd::RecvSpeedLimitCmd(int64_t speed) : _speed(non_negative_speed(speed)) {}

BrowserCode RecvSpeedLimitCmd::do_work(HttpCurlTask* task) {
    LVX_CHECK_RETURN(task != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    task->set_recv_speed(_speed);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode RemoveTransTaskCmd::do_work(HttpCurlTask* task) {
    LVX_CHECK_RETURN(task != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    // The command carries just the cookie, not a handle or transfer, so it keeps nothing alive
    // while it waits in the queue. The return value says only that the task was asked.
    task->stop_curl_easy(_cookie);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode ChannelSetTimeoutTaskCmd::do_work(HttpCurlTask* task) {
    LVX_CHECK_RETURN(task != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    task->set_idle_timeout(_cookie, _seconds);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode SubChunkedResumeCmd::do_work(HttpCurlTask* task) {
    LVX_CHECK_RETURN(task != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    task->sub_chunked_resume(_cookie);
    return BROWSER_CODE_SUCCESS;
}

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra
