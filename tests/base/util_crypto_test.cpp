/*
 * Checks the digest, Base64, buffer, cipher and random helpers against published vectors, round
 * trips and edge cases. The helpers at the top turn raw results into strings that can be compared:
 * they free the arrays that the Base64 functions return and convert between bytes and hex. AES
 * results are Base64 text, so the cipher tests lean on the Base64 functions as well. Tests of
 * random values first seed the shared generator or force its draw, which makes their outcome
 * repeatable.
 */
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/seams_for_testing.h"
#include "base/util.h"
#include "support/log_capture.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {

namespace {

std::string from_hex(const std::string& hex) {
    std::string out;
    // Takes two digits at a time, so "603d" becomes the bytes 0x60 and 0x3d. A single digit left
    // at the end is dropped, as i + 1 must lie inside the text.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

std::string to_hex(const std::string& bytes) { return base::util::to_lower_hex_string(bytes.data(), bytes.size()); }

// The text of a new[] result, freed here.
std::string take(char* text) {
    // The array comes from new[], so the owner has to be the char[] form, which frees with
    // delete[]. The returned string is built before the owner goes out of scope. A null result
    // becomes the text "<null>", which a comparison can tell from an empty array.
    std::unique_ptr<char[]> owner(text);
    return text != nullptr ? std::string(text) : std::string("<null>");
}

std::string decode(const std::string& text) {
    // Starts at a value that no successful decode can leave, so a length that was never set does
    // not pass for a real one.
    int length = -1;
    std::unique_ptr<char[]> bytes(base::util::base64_decode(text.data(), static_cast<int>(text.size()), &length));
    if (!bytes) {
        return "<null>";
    }
    // The decoder puts a zero byte after the data, outside the reported length. Callers that treat
    // the result as a C string depend on it.
    EXPECT_EQ('\0', bytes[length]);
    // Built from pointer and length, because decoded bytes may contain zeros that would cut a C
    // string short.
    return std::string(bytes.get(), static_cast<size_t>(length));
}

std::string bytes_of(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // Gives 11, 48, 85 and so on, modulo 256. As 37 is odd, any 256 bytes in a row hold each
        // byte value once, so inputs of 500 or 1000 bytes cover zeros and bytes above 127 too.
        out += static_cast<char>(i * 37 + 11);
    }
    return out;
}

const std::string g_aes_key = from_hex("603e01f07fb708a8cd9928c3910cfcdb4f14896a908d0f7920f142acd9071d5f");
const std::string g_aes_iv = from_hex("000102030405060708090a0b0c0d0e0f");

}  // namespace

TEST(UtilDigest, Md5KnownVectors) {
    struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
    };
    // The last row is built with an explicit length of 3, so the zero byte and the "b" behind it
    // count towards the digest. Built from the bare literal, the input would be just "a".
    for (const auto& c : cases) {
        EXPECT_EQ(c.out, base::util::md5(c.in)) << c.in;
    }
}

TEST(UtilBase64, Rfc4648VectorsBothFormsAndBack) {
    struct {
        std::string in, out;
    } cases[] = {
        {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},      {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
    };
    // These inputs are far too short for a line break, so both encoders must give the same text.
    // The last input is there for the two symbols "+" and "/".
    for (const auto& c : cases) {
        int n = static_cast<int>(c.in.size());
        EXPECT_EQ(c.out, take(base::util::base64_encode(c.in.data(), n))) << c.in;
        EXPECT_EQ(c.out, take(base::util::base64_encode_no_cr(c.in.data(), n))) << c.in;
        EXPECT_EQ(c.in, decode(c.out)) << c.out;
    }
}

TEST(UtilBase64, LineLayoutOf72ThenEvery71) {
    // 54 bytes: exactly one full first line, which keeps its line break.
    std::string one_line = take(base::util::base64_encode(bytes_of(54).data(), 54));
    // 54 bytes make 54 / 3 * 4 = 72 characters, and the line break makes 73.
    ASSERT_EQ(73u, one_line.size());
    EXPECT_EQ(72u, one_line.find('\n'));

    std::string three = take(base::util::base64_encode("abc", 3));
    EXPECT_EQ("YWJj", three);

    std::string text = take(base::util::base64_encode(bytes_of(107).data(), 107));
    // 107 bytes need 36 groups of four, which is 144 characters: 72 on the first line, 71 on the
    // second and 1 on the third, with two breaks between them. The breaks therefore stand at 72
    // and at 72 + 1 + 71 = 144.
    ASSERT_EQ(72u + 1 + 71 + 1 + 1, text.size());
    EXPECT_EQ('\n', text[72]);
    EXPECT_EQ('\n', text[144]);
    EXPECT_EQ(std::string::npos, text.find('\n', 145));
    // Cuts out the two breaks by position, so the rest must equal the unbroken form character for
    // character.
    std::string joined = text.substr(0, 72) + text.substr(73, 71) + text.substr(145);
    EXPECT_EQ(joined, take(base::util::base64_encode_no_cr(bytes_of(107).data(), 107)));
    EXPECT_EQ(bytes_of(107), decode(text));

    // A long text: lines of 71 after the first, decoded back through the breaks.
    std::string long_text = take(base::util::base64_encode(bytes_of(1000).data(), 1000));
    size_t previous = 0;
    size_t lines = 0;
    for (size_t pos = long_text.find('\n'); pos != std::string::npos; pos = long_text.find('\n', pos + 1)) {
        // Measures only lines that end in a break. 1000 bytes give 1336 characters: 72, then 17
        // lines of 71, then 57 without a break. Those last 57 are covered by the decoding below.
        EXPECT_EQ(lines == 0 ? 72u : 71u, pos - previous) << "line " << lines;
        previous = pos + 1;
        ++lines;
    }
    EXPECT_EQ(bytes_of(1000), decode(long_text));
}

TEST(UtilBase64, EmptyAndNullInputs) {
    // The encoder with line breaks answers an empty or null input with null, unlike
    // base64_encode_no_cr below, which returns an array that the caller has to free.
    EXPECT_EQ(nullptr, base::util::base64_encode("abc", 0));
    EXPECT_EQ(nullptr, base::util::base64_encode(nullptr, 3));
    EXPECT_EQ(nullptr, base::util::base64_decode("Zm9v", 0, nullptr));
    EXPECT_EQ(nullptr, base::util::base64_decode("Zm9v", -1, nullptr));
    // An empty result is a new array like any other; freeing it must be safe.
    char* empty = base::util::base64_encode_no_cr("abc", 0);
    ASSERT_NE(nullptr, empty);
    EXPECT_STREQ("", empty);
    delete[] empty;
    // A negative length must be harmless too. The result goes straight to delete[], which accepts
    // null as well as an array.
    delete[] base::util::base64_encode_no_cr("abc", -5);
}

TEST(UtilBase64, DecodingSkipsNoiseAndStopsAtPadding) {
    struct {
        std::string in, out;
    } cases[] = {
        {"Zm 9v", "foo"},
        {"Z\r\nm9\tv", "foo"},
        {"Zm9v!!YmFy", "foobar"},
        {"Zg==Zm9v", "f"},
        {"Zm8=Zm9v", "fo"},
        {"Zm9vY", "foo"},  // an incomplete last group gives nothing
        {"!!!!", ""},
        {"====", std::string(1, '\0')},
    };
    // Characters outside the alphabet are skipped wherever they stand, while the first padded
    // group ends the decoding: "Zg==Zm9v" gives "f" and never reaches "foo". Padding alone still
    // yields one zero byte, which is why that row spells out a string of length 1.
    for (const auto& c : cases) {
        EXPECT_EQ(c.out, decode(c.in)) << c.in;
    }
    int length = -1;
    std::unique_ptr<char[]> bytes(base::util::base64_decode("Zm9v", 4, &length));
    EXPECT_EQ(3, length);
    // The length pointer is optional; without it the caller relies on the closing zero byte to
    // find the end.
    std::unique_ptr<char[]> without_length(base::util::base64_decode("Zm9v", 4, nullptr));
    EXPECT_STREQ("foo", without_length.get());
}

TEST(UtilBuffer, GrowsBy512AndDeleteClears) {
    base::util::buffer_st buffer;
    base::util::buffer_new(&buffer);
    EXPECT_EQ(512, buffer.capacity);
    EXPECT_EQ(0, buffer.offset);
    for (int i = 0; i < 1100; ++i) {
        base::util::buffer_add(&buffer, static_cast<char>('a' + i % 26));
    }
    EXPECT_EQ(1100, buffer.offset);
    // 1100 bytes outgrow 512 and then 1024, so the third step of 512 gives 1536. Doubling would
    // have given 2048.
    EXPECT_EQ(1536, buffer.capacity);
    // ptr marks the place for the next byte, so it must move along with data whenever the buffer
    // grows to a new block.
    EXPECT_EQ(buffer.data + 1100, buffer.ptr);
    EXPECT_EQ('a' + 1099 % 26, buffer.data[1099]);
    base::util::buffer_delete(&buffer);
    EXPECT_EQ(nullptr, buffer.data);
    EXPECT_EQ(nullptr, buffer.ptr);
    EXPECT_EQ(0, buffer.capacity);
    EXPECT_EQ(0, buffer.offset);
}

TEST(UtilCipher, Aes256Cfb128NistVector) {
    const std::string plain = from_hex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string cipher = from_hex(
        "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
        "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471");
    std::string text = base::util::aes_encrypt(plain, g_aes_key, g_aes_iv);
    // The result is the Base64 form with line breaks, not the raw cipher bytes. Here 64 bytes
    // become 88 characters, so one break falls inside the text and aes_decrypt has to read past
    // it.
    EXPECT_EQ(take(base::util::base64_encode(cipher.data(), static_cast<int>(cipher.size()))), text);
    EXPECT_EQ(to_hex(cipher), to_hex(decode(text)));
    EXPECT_EQ(plain, base::util::aes_decrypt(text, g_aes_key, g_aes_iv));

    // No padding: a partial block stays as long as the plain text.
    EXPECT_EQ(to_hex(cipher.substr(0, 5)),
              to_hex(decode(base::util::aes_encrypt(plain.substr(0, 5), g_aes_key, g_aes_iv))));
    // Only the first 32 bytes of the key and 16 of the IV are used.
    EXPECT_EQ(text, base::util::aes_encrypt(plain, g_aes_key + "tail", g_aes_iv + "tail"));
}

TEST(UtilCipher, AesRoundTripOfLongTextAndRefusedArguments) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();

    std::string key(32, 'k');
    std::string iv(16, 'v');
    // 506 bytes are 31 full blocks of 16 and 10 bytes more, so the round trip covers a partial
    // last block as well as Base64 text of many lines. The last six bytes are UTF-8 text.
    std::string text = bytes_of(500) + "\xe4\xb8\xad\xe6\x96\x87";
    EXPECT_EQ(text, base::util::aes_decrypt(base::util::aes_encrypt(text, key, iv), key, iv));

    // Refused arguments give an empty string, so the log line is what tells the causes apart: an
    // empty argument and one that is too short are reported differently.
    EXPECT_EQ("", base::util::aes_encrypt(text, "", iv));
    EXPECT_TRUE(capture.wait_for("AES_set_encrypt_key param empty"));
    EXPECT_EQ("", base::util::aes_decrypt("", key, iv));
    EXPECT_TRUE(capture.wait_for("aes_decrypt param empty"));
    // Short keys and IVs are refused, not read past their end.
    EXPECT_EQ("", base::util::aes_encrypt(text, std::string(31, 'k'), iv));
    EXPECT_EQ("", base::util::aes_encrypt(text, key, std::string(15, 'v')));
    // The text must not be empty here, or the check for empty arguments would answer before the
    // one for lengths.
    EXPECT_EQ("", base::util::aes_decrypt("Zm9v", std::string(31, 'k'), iv));
    EXPECT_TRUE(capture.wait_for("aes_decrypt key shorter than 32 bytes or iv shorter than 16"));
    // The encrypt calls came before the decrypt call whose line has just been awaited, so theirs
    // is expected to be there already.
    EXPECT_TRUE(capture.contains("aes_encrypt key shorter than 32 bytes or iv shorter than 16"));
    // No key material in the log.
    for (const auto& line : capture.lines()) {
        EXPECT_EQ(std::string::npos, line.text.find(key)) << line.text;
    }
}

TEST(UtilCipher, Rc4KnownVectorIsItsOwnInverse) {
    std::string out = base::util::rc4_crypt("Plaintext", "Key");
    // Compared as hex because the output is raw bytes, unlike the Base64 text of aes_encrypt.
    EXPECT_EQ("bbf316e8d940af0ad3", to_hex(out));
    // RC4 combines the text with a key stream by XOR, so a second run with the same key restores
    // the text.
    EXPECT_EQ("Plaintext", base::util::rc4_crypt(out, "Key"));
    EXPECT_EQ("1021bf0420", to_hex(base::util::rc4_crypt("pedia", "Wiki")));
    EXPECT_EQ("4543cb48deea40ac797757fb1333", to_hex(base::util::rc4_crypt("Attack at dawn", "Secret")));
    EXPECT_EQ("", base::util::rc4_crypt("", "Key"));
    EXPECT_EQ("", base::util::rc4_crypt("text", ""));
}

TEST(UtilRandom, RangeRandStaysWithinAPlusOneToBPlusOne) {
    base::seams::seed_random_for_testing(1234);
    std::set<long long> seen;
    for (int i = 0; i < 20000; ++i) {
        long long v = base::util::get_range_rand(0, 10);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 11);
        seen.insert(v);
    }
    EXPECT_EQ(10u, seen.size());  // 11 needs rand() at its very top
    for (int i = 0; i < 1000; ++i) {
        long long v = base::util::get_range_rand(-5, 5);
        ASSERT_GE(v, -4);
        ASSERT_LE(v, 6);
    }
    // With a = b the span is zero, so the draw has no influence and the result is 7 + 1.
    EXPECT_EQ(8, base::util::get_range_rand(7, 7));

    // Chosen draws: both ends of the draw, its middle (truncated toward zero,
    // also when b < a), a = b and b < a.
    const int32_t top = 2147483647;
    // For 0 to 10 the middle draw covers just under half the span, 4.99..., cut to 4, and 0 + 4 +
    // 1 = 5. For 10 to 0 it is -4.99..., cut to -4, and 10 - 4 + 1 = 7; rounding down would give
    // 6.
    const struct {
        long long a, b;
        int32_t draw;
        long long value;
    } draws[] = {
        {0, 10, 0, 1},           {0, 10, top, 11},          {0, 10, top / 2, 5},
        {-5, 5, 0, -4},          {-5, 5, top, 6},           {7, 7, 0, 8},
        {7, 7, top, 8},          {10, 0, 0, 11},            {10, 0, top, 1},
        {10, 0, top / 2, 7},     {-3, -9, top, -8},
    };
    for (const auto& d : draws) {
        // Lives for one pass of the loop, so each row sees its own draw and the seeded generator
        // is back afterwards.
        base::seams::ScopedRandomDraw draw(d.draw);
        EXPECT_EQ(d.value, base::util::get_range_rand(d.a, d.b)) << d.a << ".." << d.b << " draw " << d.draw;
    }

    // Seeding makes the draws repeat.
    base::seams::seed_random_for_testing(99);
    long long first = base::util::get_range_rand(0, 1000000);
    base::seams::seed_random_for_testing(99);
    EXPECT_EQ(first, base::util::get_range_rand(0, 1000000));
}

TEST(UtilRandom, RandKeyHoldsEachClassAndNoQuoteOrBackslash) {
    // The printable ASCII marks and the space, without the double quote and the backslash.
    static const std::string marks = " !#$%&'()*+,-./:;<=>?@[]^_`{|}~";
    base::seams::seed_random_for_testing(5);
    for (int round = 0; round < 200; ++round) {
        std::string key = base::util::generate_rand_key(16);
        ASSERT_EQ(16u, key.size());
        bool digit = false, lower = false, upper = false, mark = false;
        for (char c : key) {
            EXPECT_NE('"', c);
            EXPECT_NE('\\', c);
            EXPECT_TRUE(c >= 32 && c <= 126) << static_cast<int>(c);
            // The cast matters because the character functions are undefined for negative values,
            // which a plain char can hold.
            digit = digit || std::isdigit(static_cast<unsigned char>(c));
            lower = lower || std::islower(static_cast<unsigned char>(c));
            upper = upper || std::isupper(static_cast<unsigned char>(c));
            mark = mark || marks.find(c) != std::string::npos;
        }
        EXPECT_TRUE(digit && lower && upper && mark) << key;
    }
    // One character from each of the four classes is the minimum, so asking for 2 still gives 4.
    EXPECT_EQ(4u, base::util::generate_rand_key(2).size());
}

TEST(UtilRandom, UuidTextAndRandomIds) {
    base::seams::seed_random_for_testing(3);
    std::string id = base::util::generate_uuid_text();
    ASSERT_EQ(36u, id.size());
    // The groups have 8, 4, 4, 4 and 12 digits, which puts the hyphens at 8, 13, 18 and 23.
    for (size_t i : {8u, 13u, 18u, 23u}) {
        EXPECT_EQ('-', id[i]);
    }
    // The digit at 14 is the UUID version, 4 for random ones, and the digit at 19 carries the
    // variant, whose top bits 10 leave only 8, 9, a or b.
    EXPECT_EQ('4', id[14]);
    EXPECT_NE(std::string::npos, std::string("89ab").find(id[19]));
    EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789abcdef-"));
    // The same seed must give the same text, so nothing but the seeded generator may feed it.
    base::seams::seed_random_for_testing(3);
    EXPECT_EQ(id, base::util::generate_uuid_text());

    long a = base::util::generate_random_id();
    long b = base::util::generate_random_id();
    EXPECT_GT(a, 0);
    EXPECT_NE(a, b);
}

}  // namespace quendra::drovik::lumivex::test
