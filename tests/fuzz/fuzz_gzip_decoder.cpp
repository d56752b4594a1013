// Gzip bodies from outside (every gzip-encoded server answer): the decoder
// must agree with zlib's own inflate on what decodes, and to what, and never
// read outside its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "../support/gzip_reference.h"
#include "base/http/gzip_decoder.h"

namespace {

namespace http = quendra::drovik::base::http;

// Small enough to keep runs fast, large enough for bodies that expand a lot.
const uint64_t kCap = 4u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) {
        return 0;
    }
    std::unique_ptr<char[]> exact(new char[size > 0 ? size : 1]);
    std::memcpy(exact.get(), data, size);
    http::CGZIP2AT<1024> decoder(size > 0 ? exact.get() : nullptr, size, kCap);
    BrowserCode code = decoder.Init();
    std::string decoded;
    if (decoder.output() != nullptr) {
        decoded.assign(decoder.output(), static_cast<size_t>(decoder.output_length()));
    }
    if (code != 0 && !decoded.empty()) {
        std::abort();  // a failure hands out nothing
    }

    std::string reference;
    quendra::drovik::lumivex::test::ReferenceResult expected = quendra::drovik::lumivex::test::reference_gunzip(
        std::string(reinterpret_cast<const char*>(data), size), reference, kCap);
    switch (expected) {
        case quendra::drovik::lumivex::test::ReferenceResult::kDecoded:
            if (code != 0 || decoded != reference) {
                std::abort();
            }
            break;
        case quendra::drovik::lumivex::test::ReferenceResult::kTooLarge:
            if (code != http::HTTP_LOCAL_ERROR_BODY_TOO_LARGE && code != http::HTTP_LOCAL_ERROR_GZIP_CORRUPT) {
                std::abort();
            }
            break;
        case quendra::drovik::lumivex::test::ReferenceResult::kCorrupt:
            if (code == 0) {
                std::abort();
            }
            break;
    }
    return 0;
}
