// Text from outside (file names, places, tags) through the "mars" tokenizer:
// only the given bytes are read, every token lies inside them, and a callback
// error ends tokenizing at once.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fts5_ext/fts5_mars_tokenizer.h"

namespace {

struct Check {
    int text_len;
    int last_end;
    size_t tokens;
    size_t fail_at;
};

int on_token(void* ctx, int /*flags*/, const char* token, int len, int start, int end) {
    Check* check = static_cast<Check*>(ctx);
    if (token == nullptr || len <= 0 || start < check->last_end || end <= start || end > check->text_len ||
        len != end - start) {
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
    // An exactly sized copy, so that a read past the text is caught.
    size_t fail_at = data[0] % 8;
    std::vector<char> text(data + 1, data + size);
    int len = static_cast<int>(text.size());
    Check check = {len, 0, 0, fail_at};
    int ret = quendra::drovik::base::database::fts5MarsTokenize(nullptr, &check, 0, text.data(), len, &on_token);
    bool stopped = fail_at != 0 && check.tokens == fail_at;
    if ((stopped && ret != SQLITE_ABORT) || (!stopped && ret != SQLITE_OK) ||
        (fail_at != 0 && check.tokens > fail_at)) {
        std::abort();
    }
    return 0;
}
