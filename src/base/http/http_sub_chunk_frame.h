#ifndef LUMIVEX_BASE_HTTP_HTTP_SUB_CHUNK_FRAME_H
#define LUMIVEX_BASE_HTTP_HTTP_SUB_CHUNK_FRAME_H

#include <cstddef>

namespace quendra {
namespace drovik {
namespace base {
namespace http {

// A sub-chunk frame at the front of a response body: an optional CR LF, the
// payload length as hexadecimal text, CR LF, and that many payload bytes.
enum SubChunkFrameStatus {
    SUB_CHUNK_FRAME_COMPLETE,  // a whole frame is present
    SUB_CHUNK_FRAME_PARTIAL,   // more data is needed (or the length is below 1)
    SUB_CHUNK_FRAME_INVALID,   // the length text holds no hexadecimal number in the int range,
                               // or runs on for more than 64 bytes without its CR LF
};

struct SubChunkFrame {
    size_t payload_offset;  // where the payload starts
    size_t payload_length;
    size_t frame_length;    // bytes to drop from the front once the payload is taken
};

// Reads the frame at the front of data[0, size). Never reads outside it.
SubChunkFrameStatus find_sub_chunk_frame(const unsigned char* data, size_t size, SubChunkFrame& frame);

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
