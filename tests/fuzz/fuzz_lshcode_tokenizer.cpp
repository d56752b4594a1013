// LSH code lists from the server through the "lshcode" tokenizer: only the
// given bytes are read, the tokens are exactly the non-empty '#'-free pieces,
// and a callback error ends tokenizing at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fts5_ext/fts5_lshcode_tokenizer.h"
#include "tokenizer_fuzz_check.h"

namespace {

bool piece_of_text(const char* text, const char* token, int len, int start, int end) {
    bool bounded = (start == 0 || text[start - 1] == '#');
    return token == text + start && bounded && std::memchr(token, '#', static_cast<size_t>(len)) == nullptr &&
           end > start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    std::vector<char> text;
    bool stopped = false;
    size_t tokens = fuzz_tokenizer::run(data, size, &quendra::drovik::base::database::fts5LshcodeTokenize,
                                        &piece_of_text, text, stopped);
    size_t pieces = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '#' && (i == 0 || text[i - 1] == '#')) {
            ++pieces;
        }
    }
    if (!stopped && tokens != pieces) {
        std::abort();
    }
    return 0;
}
