/*
 * Turns a gzip body held in memory into plain bytes, or copies it through when it is not gzip.
 * Init drives the work: check_header moves past a member header, gzread fills the free end of the
 * output buffer, and grow replaces that buffer when it is full. Header parsing, inflate and
 * trailer reading share one cursor, _input_position, so each picks up exactly where the one before
 * stopped. The helpers report through _status, and Init turns its final value into the result once
 * the loop has ended. Partial output is dropped on failure, so a caller sees either the whole body
 * or none.
 */
#include "base/http/gzip_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace quendra {
namespace drovik {
namespace base {
namespace http {

namespace {

const int kGzipMagic1 = 0x1F;
const int kGzipMagic2 = 0x8B;
const int kDeflateMethod = 8;
const int kFlagHeaderCrc = 0x02;
const int kFlagExtra = 0x04;
const int kFlagName = 0x08;
const int kFlagComment = 0x10;
const int kFlagsReserved = 0xE0;

}  // namespace

template <int kBufferSize>
CGZIP2AT<kBufferSize>::CGZIP2AT(const char* input, uint64_t input_size, uint64_t max_output)
    : _output(nullptr),
      _output_length(0),
      _output_capacity(kBufferSize),
      _stream_ready(false),
      _status(kGoingOn),
      _crc(0),
      _member_length(0),
      _transparent(false),
      _input_position(0),
      _input(reinterpret_cast<const unsigned char*>(input)),
      _input_size(input != nullptr ? input_size : 0),
      // Keeps one byte past the cap countable.
      _max_output(std::min<uint64_t>(max_output, UINT64_MAX / 2)),
      _done(false),
      _result(BROWSER_CODE_SUCCESS) {
    // The zeroed buffer also makes an empty decoded body a valid zero-terminated string. A zeroed
    // z_stream has null allocator hooks, which makes zlib use its own default allocator.
    std::memset(_builtin, 0, sizeof(_builtin));
    std::memset(&_stream, 0, sizeof(_stream));
}

template <int kBufferSize>
CGZIP2AT<kBufferSize>::~CGZIP2AT() {
    // Init ends the stream itself and clears the flag, so inflateEnd cannot run twice on the same
    // state.
    if (_stream_ready) {
        inflateEnd(&_stream);
    }
    drop_output();
}

template <int kBufferSize>
void CGZIP2AT<kBufferSize>::drop_output() {
    // The built-in buffer is a member of this object; only a buffer obtained by grow may go to
    // free.
    if (_output != nullptr && _output != _builtin) {
        std::free(_output);
    }
    _output = nullptr;
    _output_length = 0;
}

template <int kBufferSize>
BrowserCode CGZIP2AT<kBufferSize>::Init() {
    if (_done) {
        return _result;
    }
    _done = true;
    // An empty or null input is a success whose output stays null with length 0; zlib is not
    // started for it.
    if (_input_size == 0) {
        return _result;
    }
    _output = _builtin;
    _output_capacity = kBufferSize;
    _crc = crc32(0L, Z_NULL, 0);
    // Negative window bits select raw deflate: zlib then neither expects a header nor checks a
    // trailer, which is why check_header and gzread do both here.
    if (inflateInit2(&_stream, -MAX_WBITS) != Z_OK) {
        _output = nullptr;
        _result = BROWSER_CODE_CREATE_FAILED;
        return _result;
    }
    _stream_ready = true;

    check_header(true);
    bool too_large = false;
    while (_status == kGoingOn) {
        // The capacity leaves out one extra byte kept for the terminator. With 1024 bytes in the
        // built-in buffer the next round grows to 2048, allocated as 2049.
        if (_output_length == _output_capacity && !grow()) {
            break;
        }
        // One byte past the cap is room enough to notice an output over it.
        uint64_t room = std::min(_output_capacity - _output_length, _max_output + 1 - _output_length);
        // With a cap of 100 the room is 101 at first. An output of exactly 100 bytes still leaves
        // a room of 1, so gzread can run once more and reach the trailer; a 101st byte proves the
        // body too large.
        int n = gzread(_output + _output_length, static_cast<int>(std::min<uint64_t>(room, INT_MAX)));
        // Both the end and an error stop the loop here; _status tells them apart below.
        if (n <= 0) {
            break;
        }
        _output_length += static_cast<uint64_t>(n);
        _output[_output_length] = '\0';
        if (_output_length > _max_output) {
            too_large = true;
            break;
        }
    }
    inflateEnd(&_stream);
    _stream_ready = false;

    // Tested before _status, because the read that passes the cap may also have reached the end of
    // the input and set kEnd, which would otherwise count as success.
    if (too_large) {
        _result = HTTP_LOCAL_ERROR_BODY_TOO_LARGE;
    } else if (_status == kFailed) {
        _result = BROWSER_CODE_CREATE_FAILED;
    } else if (_status != kEnd) {
        _result = HTTP_LOCAL_ERROR_GZIP_CORRUPT;
    }
    if (_result != BROWSER_CODE_SUCCESS) {
        drop_output();
    }
    return _result;
}

template <int kBufferSize>
bool CGZIP2AT<kBufferSize>::grow() {
    // Doubling keeps the copies linear in the output; the cap bounds the buffer.
    uint64_t capacity = std::min(_output_capacity * 2, _max_output + 1);
    // Returning true without more room would give gzread a length of 0, and Init would take the
    // unfinished stream for a corrupt one.
    if (capacity <= _output_capacity) {
        _status = kFailed;
        return false;
    }
    char* grown = nullptr;
    // The built-in buffer was not allocated by malloc, so the first growth allocates and copies;
    // later ones can use realloc. The terminator is not copied, since Init writes a new one after
    // each read.
    if (_output == _builtin) {
        grown = static_cast<char*>(std::malloc(static_cast<size_t>(capacity + 1)));
        if (grown != nullptr) {
            std::memcpy(grown, _builtin, static_cast<size_t>(_output_length));
        }
    } else {
        grown = static_cast<char*>(std::realloc(_output, static_cast<size_t>(capacity + 1)));
    }
    // A failed realloc leaves the old block valid and still owned by _output, so drop_output
    // releases it later.
    if (grown == nullptr) {
        _status = kFailed;
        return false;
    }
    _output = grown;
    _output_capacity = capacity;
    return true;
}

template <int kBufferSize>
int CGZIP2AT<kBufferSize>::get_byte() {
    if (_input_position >= _input_size) {
        return -1;
    }
    return _input[_input_position++];
}

template <int kBufferSize>
void CGZIP2AT<kBufferSize>::check_header(bool first) {
    // Kept for two uses: rewinding when the input turns out not to be gzip, and as the start of
    // the range covered by the header CRC.
    const uint64_t header_start = _input_position;
    int magic1 = get_byte();
    int magic2 = magic1 == kGzipMagic1 ? get_byte() : -1;
    // A body starting with '{' is passed through from its first byte. A lone 0x1F with nothing
    // after it counts as a cut gzip header and falls to the error below, as does anything but a
    // full magic after an earlier member.
    if (first && (magic1 != kGzipMagic1 || (magic2 != kGzipMagic2 && magic2 != -1))) {
        _input_position = header_start;
        _transparent = true;
        _status = kGoingOn;
        return;
    }
    if (magic1 != kGzipMagic1 || magic2 != kGzipMagic2) {
        _status = kDataError;
        return;
    }
    int method = get_byte();
    int flags = get_byte();
    // get_byte gives -1 at the end of the input, so a missing method byte fails the comparison and
    // a missing flags byte fails the sign test.
    if (method != kDeflateMethod || flags < 0 || (flags & kFlagsReserved) != 0) {
        _status = kDataError;
        return;
    }
    // Modification time, extra flags, operating system.
    if (_input_size - _input_position < 6) {
        _status = kDataError;
        return;
    }
    _input_position += 6;
    if ((flags & kFlagExtra) != 0) {
        int low = get_byte();
        int high = get_byte();
        // Testing high alone is enough: once get_byte has returned -1 for low it does so again for
        // high. Bytes 0x05 and 0x01 give a length of 261.
        if (high < 0 || _input_size - _input_position < static_cast<uint64_t>(low | (high << 8))) {
            _status = kDataError;
            return;
        }
        _input_position += static_cast<uint64_t>(low | (high << 8));
    }
    // The name comes before the comment in the header, so the order of this list matters. Each
    // text ends with a zero byte, and the cursor moves one past it.
    for (int text_flag : {kFlagName, kFlagComment}) {
        if ((flags & text_flag) == 0) {
            continue;
        }
        const void* zero = std::memchr(_input + _input_position, 0, static_cast<size_t>(_input_size - _input_position));
        if (zero == nullptr) {
            _status = kDataError;
            return;
        }
        _input_position = static_cast<const unsigned char*>(zero) - _input + 1;
    }
    if ((flags & kFlagHeaderCrc) != 0) {
        // The sum covers the header up to, but not including, its own two bytes, so it is computed
        // before they are read. Only the low 16 bits are stored.
        unsigned long expected =
            crc32_z(0L, _input + header_start, static_cast<z_size_t>(_input_position - header_start)) & 0xFFFFu;
        int low = get_byte();
        int high = get_byte();
        if (high < 0 || static_cast<unsigned long>(low | (high << 8)) != expected) {
            _status = kDataError;
            return;
        }
    }
    _status = kGoingOn;
}

template <int kBufferSize>
unsigned long CGZIP2AT<kBufferSize>::getLong() {
    // A short trailer uses up the input and returns 0, which is also a possible stored value;
    // callers must therefore look at _status before they trust the number.
    if (_input_size - _input_position < 4) {
        _input_position = _input_size;
        _status = kDataError;
        return 0;
    }
    const unsigned char* p = _input + _input_position;
    _input_position += 4;
    // Bytes 78 56 34 12 in hexadecimal give 0x12345678.
    return static_cast<unsigned long>(p[0]) | (static_cast<unsigned long>(p[1]) << 8) |
           (static_cast<unsigned long>(p[2]) << 16) | (static_cast<unsigned long>(p[3]) << 24);
}

template <int kBufferSize>
int CGZIP2AT<kBufferSize>::gzread(char* buffer, int length) {
    if (_status == kDataError || _status == kFailed) {
        return -1;
    }
    if (_status == kEnd || length <= 0) {
        return 0;
    }
    if (_transparent) {
        uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(length), _input_size - _input_position);
        std::memcpy(buffer, _input + _input_position, static_cast<size_t>(n));
        _input_position += n;
        // The bytes of the last piece are returned together with kEnd, so Init stores them before
        // its loop condition ends the loop.
        if (_input_position == _input_size) {
            _status = kEnd;
        }
        return static_cast<int>(n);
    }

    Bytef* out = reinterpret_cast<Bytef*>(buffer);
    Bytef* folded = out;
    _stream.next_out = out;
    _stream.avail_out = static_cast<uInt>(length);
    // Adds the output since the last fold to the CRC and length of the current member. One call
    // can cross from one member into the next, so this must run before a trailer is compared and
    // before the sums are reset.
    auto fold = [&] {
        uInt produced = static_cast<uInt>(_stream.next_out - folded);
        if (produced > 0) {
            _crc = crc32(_crc, folded, produced);
            _member_length += produced;
            folded = _stream.next_out;
        }
    };
    while (_stream.avail_out > 0) {
        uint64_t left = _input_size - _input_position;
        // Set again on each round, because reading trailers and headers moves _input_position
        // behind zlib's back. The cast only satisfies zlib's type; inflate does not write to its
        // input.
        _stream.next_in = const_cast<Bytef*>(_input + _input_position);
        _stream.avail_in = static_cast<uInt>(std::min<uint64_t>(left, UINT_MAX));
        uInt offered = _stream.avail_in;
        int rc = inflate(&_stream, Z_NO_FLUSH);
        // Only what inflate really used is counted, which leaves the cursor on the first trailer
        // byte when a member ends.
        _input_position += offered - _stream.avail_in;

        if (rc == Z_STREAM_END) {
            fold();
            unsigned long stored_crc = getLong();
            if (_status != kGoingOn || stored_crc != _crc) {
                _status = kDataError;
                break;
            }
            unsigned long stored_length = getLong();
            if (_status != kGoingOn || stored_length != _member_length) {
                _status = kDataError;
                break;
            }
            // Only input that stops exactly behind a trailer is a proper end; one more byte must
            // begin another member.
            if (_input_position == _input_size) {
                _status = kEnd;
                break;
            }
            check_header(false);
            if (_status != kGoingOn) {
                break;
            }
            // Prepares the same raw inflate state for the next member and leaves the output
            // position alone, so its bytes follow directly behind those of the previous member.
            inflateReset(&_stream);
            _crc = crc32(0L, Z_NULL, 0);
            _member_length = 0;
            continue;
        }
        if (rc == Z_MEM_ERROR) {
            _status = kFailed;
            break;
        }
        // Z_BUF_ERROR with room left means the input ended inside the member.
        if (rc != Z_OK) {
            _status = kDataError;
            break;
        }
    }
    // A full buffer can end the call in the middle of a member; its sums are kept in the object
    // and continued by the next call.
    fold();
    if (_status == kDataError || _status == kFailed) {
        return -1;
    }
    return length - static_cast<int>(_stream.avail_out);
}

// The method bodies are in this source file, so another buffer size needs its own instantiation
// here or it will not link.
template class CGZIP2AT<1024>;

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra
