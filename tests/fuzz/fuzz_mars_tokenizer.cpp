// Text from outside (file names, places, tags) through the "mars" tokenizer:
// only the given bytes are read, every token lies inside them, letters come
// out lower-case, and a callback error ends tokenizing at once.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fts5_ext/fts5_mars_tokenizer.h"
#include "tokenizer_fuzz_check.h"

namespace {

// Letter runs come out lower-cased; other tokens keep their bytes.
bool same_bytes_folded(const char* text, const char* token, int len, int start, int /*end*/) {
    char first = text[start];
    bool letters = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    for (int i = 0; i < len; ++i) {
        char c = text[start + i];
        char expected = letters && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (token[i] != expected) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    std::vector<char> text;
    bool stopped = false;
    fuzz_tokenizer::run(data, size, &quendra::drovik::base::database::fts5MarsTokenize, &same_bytes_folded, text,
                        stopped);
    return 0;
}
