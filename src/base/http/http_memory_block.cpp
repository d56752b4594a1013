/*
 * Manages one heap buffer through four pointers: the storage bounds and, between them, the bounds
 * of the data. init_capacity must succeed before reset or the setters are accepted; until then the
 * getters report null pointers and both sizes are 0. The setters move only the data bounds, never
 * the bytes.
 */
#include "base/http/http_memory_block.h"

#include <exception>
#include <functional>
#include <new>

#include "base/log.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

namespace {

// Pointers into one block are compared through std::less, which orders any
// two pointers, so a pointer from elsewhere is refused rather than undefined.
bool before_or_at(const char* a, const char* b) { return !std::less<const char*>()(b, a); }

BrowserCode report(char* value, char** out) {
    LVX_CHECK_RETURN(out != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    *out = value;
    return BROWSER_CODE_SUCCESS;
}

}  // namespace

HttpMemoryBlock::HttpMemoryBlock() : _begin(nullptr), _first(nullptr), _last(nullptr), _end(nullptr) {}

HttpMemoryBlock::~HttpMemoryBlock() {
    delete[] _begin;
    _begin = _first = _last = _end = nullptr;
}

BrowserCode HttpMemoryBlock::init_capacity(unsigned size) {
    // The pointers are cleared before the new allocation, so a failed one leaves an empty block
    // instead of pointers into released storage.
    delete[] _begin;
    _begin = _first = _last = _end = nullptr;
    try {
        _begin = new char[size];
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "HttpMemoryBlock::init_capacity alloc fail(%s) %u bytes", e.what(), size);
    }
    // A caught allocation failure arrives here with _begin still null.
    LVX_CHECK_RETURN(_begin != nullptr, BROWSER_CODE_CREATE_FAILED);
    _first = _last = _begin;
    _end = _begin + size;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpMemoryBlock::reset() {
    LVX_CHECK_RETURN(_begin != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    // Only the bounds move; storage and its bytes stay, so the block can be refilled without
    // allocating.
    _first = _last = _begin;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpMemoryBlock::get_begin(char** out) const { return report(_begin, out); }

BrowserCode HttpMemoryBlock::get_first(char** out) const { return report(_first, out); }

BrowserCode HttpMemoryBlock::get_last(char** out) const { return report(_last, out); }

BrowserCode HttpMemoryBlock::get_end(char** out) const { return report(_end, out); }

BrowserCode HttpMemoryBlock::set_first(char* p) {
    LVX_CHECK_RETURN(p != nullptr && _begin != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    // p may equal _last, which empties the range. To move a range from 0-10 to 20-30, call
    // set_last first: set_first(20) is refused while _last is at 10.
    LVX_CHECK_RETURN(before_or_at(_begin, p) && before_or_at(p, _end) && before_or_at(p, _last),
                     BROWSER_CODE_INVALID_ARGUMENT);
    _first = p;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpMemoryBlock::set_last(char* p) {
    LVX_CHECK_RETURN(p != nullptr && _begin != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    // p may equal _end, meaning the storage is full. Moving a range backwards needs set_first
    // before set_last.
    LVX_CHECK_RETURN(before_or_at(_begin, p) && before_or_at(p, _end) && before_or_at(_first, p),
                     BROWSER_CODE_INVALID_ARGUMENT);
    _last = p;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpMemoryBlock::get_size(unsigned* out) const {
    LVX_CHECK_RETURN(out != nullptr && before_or_at(_first, _last), BROWSER_CODE_INVALID_ARGUMENT);
    *out = static_cast<unsigned>(_last - _first);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpMemoryBlock::get_capacity(unsigned* out) const {
    LVX_CHECK_RETURN(out != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    LVX_CHECK_RETURN(before_or_at(_begin, _end), BROWSER_CODE_FAILED);
    *out = static_cast<unsigned>(_end - _begin);
    return BROWSER_CODE_SUCCESS;
}

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra
