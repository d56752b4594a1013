// LSH code lists from the server through the "lshcode" tokenizer: only the
// given bytes are read, tokens are the '#'-free pieces, and a callback error
// ends tokenizing at once.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fts5_ext/fts5_lshcode_tokenizer.h"

namespace {

struct Check {
    const char* text;
    int text_len;
    int last_end;
    size_t tokens;
    size_t fail_at;
};

int on_token(void* ctx, int /*flags*/, const char* token, int len, int start, int end) {
    Check* check = static_cast<Check*>(ctx);
    if (len <= 0 || start < check->last_end || end > check->text_len || len != end - start ||
        token != check->text + start || std::memchr(token, '#', static_cast<size_t>(len)) != nullptr) {
        std::abort();
    }
    check->last_end = end;
    return ++check->tokens == check->fail_at ? SQLITE_ABORT : SQLITE_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    size_t fail_at = data[0] % 8;
    std::vector<char> text(data + 1, data + size);
    int len = static_cast<int>(text.size());
    Check check = {text.data(), len, 0, 0, fail_at};
    int ret = quendra::drovik::base::database::fts5LshcodeTokenize(nullptr, &check, 0, text.data(), len, &on_token);
    bool stopped = fail_at != 0 && check.tokens == fail_at;
    if ((stopped && ret != SQLITE_ABORT) || (!stopped && ret != SQLITE_OK)) {
        std::abort();
    }
    size_t pieces = 0;
    for (int i = 0; i < len; ++i) {
        if (text[i] != '#' && (i == 0 || text[i - 1] == '#')) {
            ++pieces;
        }
    }
    if (!stopped && check.tokens != pieces) {
        std::abort();
    }
    return 0;
}
