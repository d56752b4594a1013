// Base64 text from outside (signed parameters, login state, bookmarks, the
// start command line): the lenient decoder, the strict one, and the encoders
// read back by both.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/darwin/foundation.h"
#include "base/util.h"

namespace {

namespace util = quendra::drovik::base::util;
namespace darwin = quendra::drovik::base::darwin;

// Takes ownership of the decoder's buffer and checks its contract: a length of at least 0 and a
// NUL right after the data. Starting at -1 exposes a decoder that returns a buffer without setting
// the length. A null result becomes an empty string, so callers cannot tell it from empty output.
std::string lenient_decode(const char* data, int length) {
    int out_length = -1;
    std::unique_ptr<char[]> bytes(util::base64_decode(data, length, &out_length));
    if (!bytes) {
        return std::string();
    }
    if (out_length < 0 || bytes[out_length] != '\0') {
        std::abort();
    }
    return std::string(bytes.get(), static_cast<size_t>(out_length));
}

}  // namespace

// A broken rule ends in abort(), which the fuzzer records as a crash. Inputs of up to 65536 bytes
// are run, so the size fits an int.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) {
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(data);
    const int length = static_cast<int>(size);
    std::string input(text, size);

    std::string decoded = lenient_decode(text, length);
    boost::optional<std::string> strict = darwin::data_with_base64_encoded_string(input);
    // What the strict reader accepts, the lenient one reads the same.
    if (strict && !input.empty() && *strict != decoded) {
        std::abort();
    }

    // The raw input, NUL bytes included, must survive encoding and decoding. The strict reader is
    // given just the one-line form.
    if (size > 0) {
        std::unique_ptr<char[]> broken(util::base64_encode(text, length));
        std::unique_ptr<char[]> one_line(util::base64_encode_no_cr(text, length));
        if (!broken || !one_line) {
            std::abort();
        }
        if (lenient_decode(broken.get(), static_cast<int>(std::strlen(broken.get()))) != input ||
            lenient_decode(one_line.get(), static_cast<int>(std::strlen(one_line.get()))) != input) {
            std::abort();
        }
        boost::optional<std::string> back = darwin::data_with_base64_encoded_string(one_line.get());
        if (!back || *back != input) {
            std::abort();
        }
    }

    static const std::string key(32, 'k');
    static const std::string iv(16, 'v');
    std::string plain = util::aes_decrypt(input, key, iv);
    // The decrypted text must be as long as the leniently decoded input: 24 characters that decode
    // to 16 bytes give 16 bytes or nothing.
    if (!plain.empty() && plain.size() != decoded.size()) {
        std::abort();
    }
    return 0;
}
