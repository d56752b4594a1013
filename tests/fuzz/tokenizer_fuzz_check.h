#ifndef LUMIVEX_TESTS_FUZZ_TOKENIZER_FUZZ_CHECK_H
#define LUMIVEX_TESTS_FUZZ_TOKENIZER_FUZZ_CHECK_H

// Drives one FTS5 tokenizer over a fuzz input. The first byte says after how
// many tokens the callback fails (0: never); the rest is the text, copied into
// an exactly sized buffer so that a read past it is caught. Aborts when a
// token lies outside the text, overlaps the one before, or tokenizing goes on
// (or reports success) after the callback failed.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fts5_ext/fts5_tokenizer_util.h"

namespace fuzz_tokenizer {

typedef int (*Tokenize)(Fts5Tokenizer*, void*, int, const char*, int,
                        quendra::drovik::base::database::Fts5TokenCallback);
// A further check of one token against the text.
typedef bool (*TokenCheck)(const char* text, const char* token, int len, int start, int end);

struct Run {
    const char* text;
    int text_len;
    TokenCheck check;
    int last_end;
    size_t tokens;
    size_t fail_at;
};

inline int on_token(void* ctx, int /*flags*/, const char* token, int len, int start, int end) {
    Run* run = static_cast<Run*>(ctx);
    if (token == nullptr || len <= 0 || start < run->last_end || end > run->text_len || len != end - start ||
        !run->check(run->text, token, len, start, end)) {
        std::abort();
    }
    run->last_end = end;
    return ++run->tokens == run->fail_at ? SQLITE_ABORT : SQLITE_OK;
}

// The text and the number of tokens handed out; `stopped` tells whether the
// callback's failure ended the run.
inline size_t run(const uint8_t* data, size_t size, Tokenize tokenize, TokenCheck check, std::vector<char>& text,
                  bool& stopped) {
    size_t fail_at = data[0] % 8;
    text.assign(data + 1, data + size);
    Run state = {text.data(), static_cast<int>(text.size()), check, 0, 0, fail_at};
    int ret = tokenize(nullptr, &state, 0, text.data(), state.text_len, &on_token);
    stopped = fail_at != 0 && state.tokens == fail_at;
    if (ret != (stopped ? SQLITE_ABORT : SQLITE_OK)) {
        std::abort();
    }
    return state.tokens;
}

}  // namespace fuzz_tokenizer

#endif
