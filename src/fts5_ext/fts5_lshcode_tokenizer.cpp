#include "fts5_ext/fts5_lshcode_tokenizer.h"

namespace quendra {
namespace drovik {
namespace base {
namespace database {

int fts5LshcodeCreate(void* /*user_data*/, const char** /*args*/, int /*arg_count*/, Fts5Tokenizer** out) {
    return fts5_create_stateless_tokenizer(out);
}

void fts5LshcodeDelete(Fts5Tokenizer* tokenizer) { fts5_delete_stateless_tokenizer(tokenizer); }

int fts5LshcodeTokenize(Fts5Tokenizer* /*tokenizer*/, void* ctx, int /*flags*/, const char* text, int text_len,
                        Fts5TokenCallback token_callback) {
    return lsh_tokenize(ctx, text, text_len, token_callback);
}

int lsh_tokenize(void* ctx, const char* text, int text_len, Fts5TokenCallback token_callback) {
    if (text == nullptr || text_len <= 0) {
        return SQLITE_OK;
    }
    int start = 0;
    for (int pos = 0; pos <= text_len; ++pos) {
        if (pos < text_len && text[pos] != '#') {
            continue;
        }
        if (pos > start) {
            int ret = token_callback(ctx, 0, text + start, pos - start, start, pos);
            if (ret != SQLITE_OK) {
                return ret;
            }
        }
        start = pos + 1;
    }
    return SQLITE_OK;
}

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra
