// The frame reader of sub-chunked responses on arbitrary bodies: every frame
// it reports lies inside the data, and cutting frames one after another ends.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/http/http_sub_chunk_frame.h"

namespace http = quendra::drovik::base::http;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t offset = 0;
    for (;;) {
        http::SubChunkFrame frame{0, 0, 0};
        if (http::find_sub_chunk_frame(data + offset, size - offset, frame) != http::SUB_CHUNK_FRAME_COMPLETE) {
            break;
        }
        if (frame.payload_length == 0 || frame.frame_length > size - offset ||
            frame.payload_offset + frame.payload_length != frame.frame_length) {
            std::abort();
        }
        offset += frame.frame_length;
    }
    return 0;
}
