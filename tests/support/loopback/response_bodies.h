#ifndef LUMIVEX_TESTS_SUPPORT_LOOPBACK_RESPONSE_BODIES_H
#define LUMIVEX_TESTS_SUPPORT_LOOPBACK_RESPONSE_BODIES_H

#include <string>
#include <vector>

namespace quendra::drovik::lumivex::test {

// One gzip member of `data`, made by zlib. Members concatenated form a
// multi-member body.
std::string gzip_member(const std::string& data, int level = 6);

// The same member with its CRC-32 trailer, or its length trailer, spoiled.
std::string with_bad_crc(std::string member);
std::string with_bad_length(std::string member);

// zlib's own decoding of every member in turn; false on any fault, including
// bytes after the last member that do not start another one.
bool gunzip(const std::string& body, std::string& out);

// Length-prefixed frames: each payload as its length in lower-case hex, CR LF
// and the payload, with CR LF between frames.
std::string length_prefixed_frames(const std::vector<std::string>& payloads);

// `size` bytes that do not repeat in short cycles, from a seed.
std::string pseudo_random_bytes(size_t size, unsigned seed);

}  // namespace quendra::drovik::lumivex::test

#endif
