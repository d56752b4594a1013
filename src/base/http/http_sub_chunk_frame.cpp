#include "base/http/http_sub_chunk_frame.h"

#include <cctype>
#include <climits>

namespace quendra {
namespace drovik {
namespace base {
namespace http {

namespace {

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

enum ParseResult { PARSE_NUMBER, PARSE_TOO_SHORT, PARSE_NO_NUMBER };

// Reads the length text the way strtol does in base 16 (leading white space,
// a sign, a "0x" prefix, then digits up to the first other byte). Too short
// when the text ran out before a digit came.
ParseResult parse_length(const unsigned char* text, size_t size, long long& value) {
    size_t i = 0;
    while (i < size && std::isspace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i + 2 < size && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        hex_value(text[i + 2]) >= 0) {
        i += 2;
    }
    size_t digits = 0;
    long long v = 0;
    for (; i < size && hex_value(text[i]) >= 0; ++i, ++digits) {
        v = v * 16 + hex_value(text[i]);
        if (v > static_cast<long long>(INT_MAX) + 1) {
            return PARSE_NO_NUMBER;
        }
    }
    if (digits == 0) {
        return i == size ? PARSE_TOO_SHORT : PARSE_NO_NUMBER;
    }
    v = negative ? -v : v;
    if (v > INT_MAX || v < INT_MIN) {
        return PARSE_NO_NUMBER;
    }
    value = v;
    return PARSE_NUMBER;
}

// A length line is a handful of hex digits; one that runs on without its
// CR LF is not a length line, and it is not rescanned on every write.
const size_t kMaxLengthLine = 64;

}  // namespace

SubChunkFrameStatus find_sub_chunk_frame(const unsigned char* data, size_t size, SubChunkFrame& frame) {
    size_t start = 0;
    if (size >= 2 && data[0] == '\r' && data[1] == '\n') {
        start = 2;
    }
    const size_t scan_end = size - start > kMaxLengthLine + 2 ? start + kMaxLengthLine + 2 : size;
    size_t line_end = start;
    while (line_end + 1 < scan_end && !(data[line_end] == '\r' && data[line_end + 1] == '\n')) {
        ++line_end;
    }
    const bool has_line_end = line_end + 1 < scan_end;
    if (!has_line_end && scan_end < size) {
        return SUB_CHUNK_FRAME_INVALID;
    }
    const size_t text_length = has_line_end ? line_end - start : size - start;
    if (text_length == 0) {
        return has_line_end ? SUB_CHUNK_FRAME_INVALID : SUB_CHUNK_FRAME_PARTIAL;
    }
    long long length = 0;
    ParseResult parsed = parse_length(data + start, text_length, length);
    if (parsed == PARSE_TOO_SHORT && !has_line_end) {
        return SUB_CHUNK_FRAME_PARTIAL;
    }
    if (parsed != PARSE_NUMBER) {
        return SUB_CHUNK_FRAME_INVALID;
    }
    if (length < 1 || !has_line_end) {
        return SUB_CHUNK_FRAME_PARTIAL;
    }
    const size_t payload_offset = line_end + 2;
    if (size - payload_offset < static_cast<size_t>(length)) {
        return SUB_CHUNK_FRAME_PARTIAL;
    }
    frame.payload_offset = payload_offset;
    frame.payload_length = static_cast<size_t>(length);
    frame.frame_length = payload_offset + static_cast<size_t>(length);
    return SUB_CHUNK_FRAME_COMPLETE;
}

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra
