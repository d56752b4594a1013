#ifndef LUMIVEX_TESTS_SUPPORT_GZIP_REFERENCE_H
#define LUMIVEX_TESTS_SUPPORT_GZIP_REFERENCE_H

// Gzip bodies made and read with zlib's own deflate and inflate (gzip
// wrapper), the reference the decoder is held to. Header-only, so that the
// fuzz targets can use it without the test support library.

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace quendra::drovik::lumivex::test {

struct GzipHeaderFields {
    std::string extra;    // FEXTRA when not empty
    std::string name;     // FNAME when not empty
    std::string comment;  // FCOMMENT when not empty
    bool header_crc = false;
};

// One gzip member holding data, compressed at level (0 to 9).
inline std::string gzip_member(const std::string& data, int level, const GzipHeaderFields* fields = nullptr) {
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::string();
    }
    gz_header header;
    std::memset(&header, 0, sizeof(header));
    std::string extra, name, comment;
    if (fields != nullptr) {
        extra = fields->extra;
        name = fields->name;
        comment = fields->comment;
        if (!extra.empty()) {
            header.extra = reinterpret_cast<Bytef*>(&extra[0]);
            header.extra_len = static_cast<uInt>(extra.size());
        }
        header.name = name.empty() ? Z_NULL : reinterpret_cast<Bytef*>(&name[0]);
        header.comment = comment.empty() ? Z_NULL : reinterpret_cast<Bytef*>(&comment[0]);
        header.hcrc = fields->header_crc ? 1 : 0;
        header.os = 3;
        deflateSetHeader(&stream, &header);
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64 + name.size() + comment.size() +
                        extra.size(),
                    '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&stream, Z_FINISH);
    out.resize(rc == Z_STREAM_END ? stream.total_out : 0);
    deflateEnd(&stream);
    return out;
}

enum class ReferenceResult { kDecoded, kCorrupt, kTooLarge };

// zlib's inflate over every member in order. Input that does not start with
// the gzip magic passes through unchanged, as the decoder lets it; anything
// after a member must be another member. Stops once out passes limit.
inline ReferenceResult reference_gunzip(const std::string& in, std::string& out, uint64_t limit = UINT64_MAX) {
    out.clear();
    if (in.empty()) {
        return ReferenceResult::kDecoded;
    }
    const unsigned char first = static_cast<unsigned char>(in[0]);
    if (first != 0x1F || (in.size() > 1 && static_cast<unsigned char>(in[1]) != 0x8B)) {
        out = in;
        return out.size() > limit ? ReferenceResult::kTooLarge : ReferenceResult::kDecoded;
    }
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        return ReferenceResult::kCorrupt;
    }
    ReferenceResult result = ReferenceResult::kDecoded;
    size_t position = 0;
    char buffer[65536];
    while (true) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + position));
        stream.avail_in = static_cast<uInt>(in.size() - position);
        int rc;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof(buffer);
            rc = inflate(&stream, Z_NO_FLUSH);
            out.append(buffer, sizeof(buffer) - stream.avail_out);
        } while (rc == Z_OK && out.size() <= limit);
        if (out.size() > limit) {
            result = ReferenceResult::kTooLarge;
            break;
        }
        if (rc != Z_STREAM_END) {
            result = ReferenceResult::kCorrupt;
            break;
        }
        position = in.size() - stream.avail_in;
        if (position == in.size()) {
            break;
        }
        inflateReset(&stream);
    }
    inflateEnd(&stream);
    if (result != ReferenceResult::kDecoded) {
        out.clear();
    }
    return result;
}

}  // namespace quendra::drovik::lumivex::test

#endif
