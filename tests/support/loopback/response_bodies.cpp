#include "support/loopback/response_bodies.h"

#include <cstdio>
#include <random>
#include <stdexcept>

#include <zlib.h>

namespace quendra::drovik::lumivex::test {

namespace {

// windowBits above 15 selects the gzip wrapper in zlib.
constexpr int kGzipWindow = 15 + 16;

}  // namespace

std::string gzip_member(const std::string& data, int level) {
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish");
    }
    return out;
}

// The trailer is CRC-32 then ISIZE, four bytes each, at the member's end.
std::string with_bad_crc(std::string member) {
    member.at(member.size() - 8) ^= 0x01;
    return member;
}

std::string with_bad_length(std::string member) {
    member.at(member.size() - 4) ^= 0x01;
    return member;
}

bool gunzip(const std::string& body, std::string& out) {
    out.clear();
    if (body.empty()) {
        return false;
    }
    z_stream zs{};
    if (inflateInit2(&zs, kGzipWindow) != Z_OK) {
        return false;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    zs.avail_in = static_cast<uInt>(body.size());
    char buffer[16384];
    bool ok = true;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof(buffer);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, sizeof(buffer) - zs.avail_out);
        if (rc == Z_STREAM_END) {
            if (zs.avail_in == 0) {
                break;
            }
            if (zs.avail_in < 2 || zs.next_in[0] != 0x1f || zs.next_in[1] != 0x8b || inflateReset(&zs) != Z_OK) {
                ok = false;
                break;
            }
        } else if (rc != Z_OK || (zs.avail_in == 0 && zs.avail_out != 0)) {
            // An error, or all input taken without the member's end: cut short.
            ok = false;
            break;
        }
    }
    inflateEnd(&zs);
    if (!ok) {
        out.clear();
    }
    return ok;
}

std::string length_prefixed_frames(const std::vector<std::string>& payloads) {
    std::string out;
    for (const auto& payload : payloads) {
        if (!out.empty()) {
            out += "\r\n";
        }
        char length[32];
        std::snprintf(length, sizeof(length), "%zx\r\n", payload.size());
        out += length;
        out += payload;
    }
    return out;
}

std::string pseudo_random_bytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    for (auto& c : out) {
        c = static_cast<char>(generator() & 0xff);
    }
    return out;
}

}  // namespace quendra::drovik::lumivex::test
