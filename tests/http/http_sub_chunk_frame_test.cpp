// The frame reader of sub-chunked responses, on malformed and partial input.

#include <string>

#include <gtest/gtest.h>

#include "base/http/http_sub_chunk_frame.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace http = quendra::drovik::base::http;

// A complete frame is an optional CR LF, a hex length, CR LF and the payload. In the first row the
// payload begins after 2 + 2 + 2 = 6 bytes and runs for 0x1a = 26, so the frame is 32 long and
// REST stays behind. Zero and negative lengths count as partial, not invalid. 7fffffff is the
// largest int, so 80000000 is one too many.
TEST(SubChunkFrame, TableOfWholePartialAndInvalidFrames) {
    struct Case {
        const char* name;
        // A std::string and not a char pointer, so that rows can be built by repetition, such as
        // the 64-byte length line whose payload starts at 64 + 2 = 66.
        std::string data;
        http::SubChunkFrameStatus status;
        size_t payload_offset;
        size_t payload_length;
    } cases[] = {
        {"leading CR LF, 26 bytes", "\r\n1a\r\nabcdefghijklmnopqrstuvwxyzREST", http::SUB_CHUNK_FRAME_COMPLETE, 6, 26},
        {"one payload byte short", "\r\n1a\r\nabcdefghijklmnopqrstuvwxy", http::SUB_CHUNK_FRAME_PARTIAL, 0, 0},
        {"no leading CR LF", "3\r\nabc", http::SUB_CHUNK_FRAME_COMPLETE, 3, 3},
        {"upper-case hex and 0x prefix", "0xA\r\n0123456789", http::SUB_CHUNK_FRAME_COMPLETE, 5, 10},
        {"extension after the digits", "2;x=1\r\nab", http::SUB_CHUNK_FRAME_COMPLETE, 7, 2},
        {"leading blanks", "  2\r\nab", http::SUB_CHUNK_FRAME_COMPLETE, 5, 2},
        {"length line not ended yet", "1a", http::SUB_CHUNK_FRAME_PARTIAL, 0, 0},
        {"CR of the line end only", "1a\r", http::SUB_CHUNK_FRAME_PARTIAL, 0, 0},
        {"lone CR of the leading pair", "\r", http::SUB_CHUNK_FRAME_PARTIAL, 0, 0},
        {"leading pair only", "\r\n", http::SUB_CHUNK_FRAME_PARTIAL, 0, 0},
        {"zero length", "0\r\n", http::SUB_CHUNK_FRAME_PARTIAL, 0, 0},
        {"negative length", "-5\r\nabcde", http::SUB_CHUNK_FRAME_PARTIAL, 0, 0},
        {"json text", "{\"errno\":0}", http::SUB_CHUNK_FRAME_INVALID, 0, 0},
        {"empty length line", "\r\n\r\nabc", http::SUB_CHUNK_FRAME_INVALID, 0, 0},
        {"length over the int range", "80000000\r\nx", http::SUB_CHUNK_FRAME_INVALID, 0, 0},
        {"huge digit run", std::string(40, 'f') + "\r\nx", http::SUB_CHUNK_FRAME_INVALID, 0, 0},
        {"largest int length is only partial", "7fffffff\r\nx", http::SUB_CHUNK_FRAME_PARTIAL, 0, 0},
        // A length line is short: a body that only starts like one is no frame,
        // and is not scanned again on every write.
        {"length line running on without CR LF", "5" + std::string(100, 'x'), http::SUB_CHUNK_FRAME_INVALID, 0, 0},
        {"length line of 64 bytes is still read", "2" + std::string(63, ' ') + "\r\nab", http::SUB_CHUNK_FRAME_COMPLETE,
         66, 2},
        {"length line of 65 bytes is not", "2" + std::string(64, ' ') + "\r\nab", http::SUB_CHUNK_FRAME_INVALID, 0, 0},
        {"short line not yet ended waits", "5" + std::string(30, 'x'), http::SUB_CHUNK_FRAME_PARTIAL, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http::SubChunkFrame frame{0, 0, 0};
        EXPECT_EQ(c.status, http::find_sub_chunk_frame(reinterpret_cast<const unsigned char*>(c.data.data()),
                                                       c.data.size(), frame));
        // The 0, 0 in the other rows is never compared: the offsets are checked for a complete
        // frame only.
        if (c.status == http::SUB_CHUNK_FRAME_COMPLETE) {
            EXPECT_EQ(c.payload_offset, frame.payload_offset);
            EXPECT_EQ(c.payload_length, frame.payload_length);
            // frame_length counts from the start of the data, a leading CR LF included, so it is
            // also where any following bytes begin.
            EXPECT_EQ(c.payload_offset + c.payload_length, frame.frame_length);
        }
    }
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
