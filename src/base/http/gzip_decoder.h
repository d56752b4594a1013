#ifndef LUMIVEX_BASE_HTTP_GZIP_DECODER_H
#define LUMIVEX_BASE_HTTP_GZIP_DECODER_H

#include <cstdint>

#include <zlib.h>

#include <boost/noncopyable.hpp>

#include "base/http/http_engine_defs.h"
#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

// Decodes a gzip body held wholly in memory, in one call. The gzip framing
// (member headers, CRC-32 and length trailers, members one after another) is
// done here; the compressed data goes through zlib's raw inflate. Input that
// does not start with the gzip magic is not gzip and comes out unchanged.
//
// Nothing is read outside the input. A corrupt or cut body (bad header, data
// error, CRC or length mismatch, input ending inside a member, bytes after a
// member that are not another member) is a failure with an empty output,
// never a shortened success.
//
// Used as CGZIP2AT<1024>: the first 1024 decoded bytes go to a built-in
// buffer, longer output to a heap buffer that the decoder releases.
template <int kBufferSize>
class CGZIP2AT : private boost::noncopyable {
public:
    // The input is not copied and must outlive the decoder.
    CGZIP2AT(const char* input, uint64_t input_size, uint64_t max_output = kHttpMaxBodySize);
    ~CGZIP2AT();

    // Decodes the whole input, once: 0; HTTP_LOCAL_ERROR_GZIP_CORRUPT;
    // HTTP_LOCAL_ERROR_BODY_TOO_LARGE when the output would pass max_output;
    // 6 when zlib or memory fails. A later call answers the same.
    BrowserCode Init();

    // The decoded bytes, zero-terminated; null for an empty input or a failure.
    const char* output() const { return _output; }
    uint64_t output_length() const { return _output_length; }

private:
    enum Status { kGoingOn = 0, kEnd = 1, kFailed = -1, kDataError = -3 };

    // -1 at the end of the input.
    int get_byte();
    // One member header; the first decides whether the input is gzip at all.
    void check_header(bool first);
    // Decodes up to length bytes into buffer: the count, 0 at the end, -1
    // after an error.
    int gzread(char* buffer, int length);
    // Four input bytes as an unsigned little-endian number.
    unsigned long getLong();
    bool grow();
    void drop_output();

    char* _output;
    uint64_t _output_length;
    char _builtin[kBufferSize + 1];
    uint64_t _output_capacity;
    z_stream _stream;
    bool _stream_ready;
    int _status;
    unsigned long _crc;
    // Decoded bytes of the current member, modulo 2^32 as its trailer holds them.
    uint32_t _member_length;
    bool _transparent;
    uint64_t _input_position;
    const unsigned char* _input;
    uint64_t _input_size;
    uint64_t _max_output;
    bool _done;
    BrowserCode _result;
};

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
