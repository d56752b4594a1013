#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/http/gzip_decoder.h"
#include "base/seams_for_testing.h"
#include "support/gzip_reference.h"

namespace quendra::drovik::lumivex::test {

namespace {

struct Decoded {
    BrowserCode code;
    std::string text;
    bool null_output;
};

// Decodes from a heap copy of exactly the input's size, so that ASan sees any
// read before or past it.
Decoded decode(const std::string& input, uint64_t max_output = base::http::kHttpMaxBodySize) {
    std::unique_ptr<char[]> exact(new char[input.size() > 0 ? input.size() : 1]);
    std::memcpy(exact.get(), input.data(), input.size());
    base::http::CGZIP2AT<1024> decoder(input.empty() ? nullptr : exact.get(), input.size(), max_output);
    Decoded out;
    out.code = decoder.Init();
    out.null_output = decoder.output() == nullptr;
    if (decoder.output() != nullptr) {
        out.text.assign(decoder.output(), static_cast<size_t>(decoder.output_length()));
        EXPECT_EQ('\0', decoder.output()[decoder.output_length()]);
    } else {
        EXPECT_EQ(0u, decoder.output_length());
    }
    // Decoding happens once; a second call answers the same.
    EXPECT_EQ(out.code, decoder.Init());
    return out;
}

std::string random_bytes(size_t size, uint32_t seed) {
    base::seams::seed_random_for_testing(seed);
    std::string out(size, '\0');
    base::seams::random_bytes(reinterpret_cast<unsigned char*>(&out[0]), size);
    return out;
}

// Text that compresses about as well as the service's JSON answers.
std::string json_like(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < size) {
        out += "{\"fs_id\":" + std::to_string(random() % 100000000) + ",\"server_filename\":\"IMG_" +
               std::to_string(random() % 10000) + ".JPG\",\"size\":" + std::to_string(random() % 9000000) + "},";
    }
    out.resize(size);
    return out;
}

std::string two_members() { return gzip_member("first member;", 6) + gzip_member("second member", 9); }

}  // namespace

TEST(GzipDecoder, MatchesZlibOnManySizesAndLevels) {
    const std::vector<size_t> sizes = {0, 1, 2, 100, 1023, 1024, 1025, 4095, 4096, 4097, 65535, 65536, 100000,
                                       1 << 20, (3 << 20) + 7};
    const std::vector<int> levels = {0, 1, 6, 9};
    for (size_t size : sizes) {
        for (int level : levels) {
            for (int kind = 0; kind < 2; ++kind) {
                SCOPED_TRACE("size " + std::to_string(size) + " level " + std::to_string(level) + " kind " +
                             std::to_string(kind));
                std::string data = kind == 0 ? random_bytes(size, static_cast<uint32_t>(size + level))
                                             : json_like(size, static_cast<uint32_t>(size * 3 + level));
                std::string body = gzip_member(data, level);
                ASSERT_FALSE(body.empty());
                std::string reference;
                ASSERT_EQ(ReferenceResult::kDecoded, reference_gunzip(body, reference));
                ASSERT_EQ(data, reference);
                Decoded out = decode(body);
                ASSERT_EQ(0, out.code);
                ASSERT_EQ(data.size(), out.text.size());
                ASSERT_TRUE(out.text == data);
            }
        }
    }
}

TEST(GzipDecoder, WholeInputsThatDecode) {
    GzipHeaderFields all_fields;
    all_fields.extra = std::string("ab\0cd", 5);
    all_fields.name = "picture-list.json";
    all_fields.comment = "a comment";
    all_fields.header_crc = true;
    GzipHeaderFields name_only;
    name_only.name = "x";
    const std::string big = json_like(300000, 7);

    struct Row {
        const char* name;
        std::string input;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"empty input", "", ""},
        {"plain text passes through", "plain text", "plain text"},
        {"a first byte other than the magic passes through", std::string("\x1f\x8a rest", 7),
         std::string("\x1f\x8a rest", 7)},
        {"an empty member", gzip_member("", 6), ""},
        {"two members in order", two_members(), "first member;second member"},
        {"an empty member between two", gzip_member("a", 1) + gzip_member("", 9) + gzip_member("b", 0), "ab"},
        {"extra field, name, comment and header CRC", gzip_member("fields", 6, &all_fields), "fields"},
        {"a name only", gzip_member("named", 6, &name_only), "named"},
        {"exactly the built-in buffer", gzip_member(std::string(1024, 'z'), 6), std::string(1024, 'z')},
        {"one past the built-in buffer", gzip_member(std::string(1025, 'z'), 6), std::string(1025, 'z')},
        {"many members of a large body", gzip_member(big.substr(0, 100000), 6) +
                                             gzip_member(big.substr(100000, 150000), 1) +
                                             gzip_member(big.substr(250000), 9),
         big},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Decoded out = decode(row.input);
        EXPECT_EQ(0, out.code);
        EXPECT_EQ(row.expected, out.text);
        EXPECT_EQ(row.input.empty(), out.null_output);
    }
}

TEST(GzipDecoder, CorruptOrCutBodiesFail) {
    const std::string member = gzip_member("the decoded text of one member", 6);
    const size_t trailer = member.size() - 8;
    auto with_byte = [](std::string s, size_t at, unsigned char value) {
        s[at] = static_cast<char>(value);
        return s;
    };
    auto flip = [](std::string s, size_t at) {
        s[at] = static_cast<char>(s[at] ^ 0x01);
        return s;
    };
    GzipHeaderFields header_crc;
    header_crc.header_crc = true;
    const std::string with_crc = gzip_member("x", 6, &header_crc);
    GzipHeaderFields named;
    named.name = "name";
    const std::string with_name = gzip_member("x", 6, &named);
    // FLG 0x04 with an extra length of 0xFFFF and nothing after it.
    const std::string extra_past_end = std::string("\x1f\x8b\x08\x04\0\0\0\0\0\x03\xff\xff", 12);

    struct Row {
        const char* name;
        std::string input;
    };
    const std::vector<Row> rows = {
        {"bad CRC", flip(member, trailer)},
        {"bad stored length", flip(member, trailer + 4)},
        {"a stored length larger than the member", gzip_member("aa", 6).substr(0, gzip_member("aa", 6).size() - 4) +
                                                                  std::string("\x04\0\0\0", 4)},
        {"cut inside the trailer", member.substr(0, member.size() - 1)},
        {"cut before the trailer", member.substr(0, trailer)},
        {"cut inside the compressed data", member.substr(0, trailer - 3)},
        {"a lone magic byte", "\x1f"},
        {"cut inside the header", member.substr(0, 5)},
        {"trailing garbage", member + "xyz"},
        {"trailing zeros", member + std::string(4, '\0')},
        {"a trailing lone magic byte", member + "\x1f"},
        {"a second member that is cut", member + member.substr(0, 15)},
        {"a bad second member after a good one", member + flip(member, trailer)},
        {"method other than deflate", with_byte(member, 2, 7)},
        {"reserved flag 0x20", with_byte(member, 3, 0x20)},
        {"reserved flag 0x40", with_byte(member, 3, 0x40)},
        {"reserved flag 0x80", with_byte(member, 3, 0x80)},
        {"an extra field running past the input", extra_past_end},
        {"a name without its terminator", with_name.substr(0, 14)},
        {"a wrong header CRC", flip(with_crc, 10)},
        {"a data error in the compressed data", with_byte(member, 10, 0xFF)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string reference;
        EXPECT_NE(ReferenceResult::kDecoded, reference_gunzip(row.input, reference));
        Decoded out = decode(row.input);
        EXPECT_EQ(base::http::HTTP_LOCAL_ERROR_GZIP_CORRUPT, out.code);
        EXPECT_TRUE(out.null_output);
        EXPECT_EQ("", out.text);
    }
}

// A body cut anywhere, or with any one bit changed, never decodes to other
// bytes than its own: it fails, or (a bit zlib does not read) decodes the same.
TEST(GzipDecoder, NoCutOrFlippedBodyIsAShortenedOrWrongSuccess) {
    GzipHeaderFields fields;
    fields.name = "n";
    fields.header_crc = true;
    const std::string text = json_like(3000, 11);
    const std::string first = gzip_member(text.substr(0, 1000), 9, &fields);
    const std::string body = first + gzip_member(text.substr(1000), 1);
    for (size_t cut = 1; cut < body.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Decoded out = decode(body.substr(0, cut));
        if (cut == first.size()) {
            // Cut between the members: the first alone is a whole body.
            ASSERT_EQ(0, out.code);
            ASSERT_EQ(text.substr(0, 1000), out.text);
        } else {
            ASSERT_EQ(base::http::HTTP_LOCAL_ERROR_GZIP_CORRUPT, out.code);
        }
    }
    for (size_t at = 0; at < body.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string changed = body;
            changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
            Decoded out = decode(changed);
            std::string reference;
            ReferenceResult expected = reference_gunzip(changed, reference);
            SCOPED_TRACE("byte " + std::to_string(at) + " bit " + std::to_string(bit));
            if (out.code == 0) {
                ASSERT_TRUE(out.text == text || (at < 2 && out.text == changed));
                ASSERT_EQ(ReferenceResult::kDecoded, expected);
                ASSERT_TRUE(reference == out.text);
            } else {
                ASSERT_EQ(base::http::HTTP_LOCAL_ERROR_GZIP_CORRUPT, out.code);
                ASSERT_NE(ReferenceResult::kDecoded, expected);
            }
        }
    }
}

TEST(GzipDecoder, OutputPastTheCapFails) {
    EXPECT_EQ(256ull * 1024 * 1024, base::http::kHttpMaxBodySize);
    const std::string data = json_like(50000, 3);
    const std::string body = gzip_member(data, 6) + gzip_member("tail", 6);

    struct Row {
        const char* name;
        std::string input;
        uint64_t cap;
        BrowserCode code;
    };
    const std::vector<Row> rows = {
        {"exactly the cap", body, data.size() + 4, 0},
        {"one byte over the cap in the second member", body, data.size() + 3,
         base::http::HTTP_LOCAL_ERROR_BODY_TOO_LARGE},
        {"over the cap inside the first member", body, 1000, base::http::HTTP_LOCAL_ERROR_BODY_TOO_LARGE},
        {"a small cap inside the built-in buffer", gzip_member("0123456789", 6), 9,
         base::http::HTTP_LOCAL_ERROR_BODY_TOO_LARGE},
        {"plain text over the cap", data, data.size() - 1, base::http::HTTP_LOCAL_ERROR_BODY_TOO_LARGE},
        {"plain text at the cap", data, data.size(), 0},
        // A bomb: 64 MiB of zeros in about 64 KiB, stopped at the cap.
        {"a body that expands a thousandfold", gzip_member(std::string(64u << 20, '\0'), 9), 1u << 20,
         base::http::HTTP_LOCAL_ERROR_BODY_TOO_LARGE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Decoded out = decode(row.input, row.cap);
        EXPECT_EQ(row.code, out.code);
        EXPECT_EQ(row.code != 0, out.null_output);
        if (row.code == 0) {
            EXPECT_EQ(row.cap, out.text.size());
        }
    }
}

}  // namespace quendra::drovik::lumivex::test
