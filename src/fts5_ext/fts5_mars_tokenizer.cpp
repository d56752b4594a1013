#include "fts5_ext/fts5_mars_tokenizer.h"

#include <algorithm>
#include <new>
#include <string>

namespace quendra {
namespace drovik {
namespace base {
namespace database {

int fts5MarsCreate(void* /*user_data*/, const char** /*args*/, int /*arg_count*/, Fts5Tokenizer** out) {
    return fts5_create_stateless_tokenizer(out);
}

void fts5MarsDelete(Fts5Tokenizer* tokenizer) { fts5_delete_stateless_tokenizer(tokenizer); }

int fts5MarsTokenize(Fts5Tokenizer* /*tokenizer*/, void* ctx, int /*flags*/, const char* text, int text_len,
                     Fts5TokenCallback token_callback) {
    if (text == nullptr || text_len <= 0) {
        return SQLITE_OK;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    try {
        std::string token;
        int pos = 0;
        while (pos < text_len) {
            int type = getType(bytes[pos]);
            if (type < 0) {
                ++pos;
                continue;
            }
            int end = pos + 1;
            if (type >= 2) {
                // A lead byte near the end of the text takes only what is there.
                end = std::min(text_len, pos + type);
            } else {
                while (end < text_len && getType(bytes[end]) == type) {
                    ++end;
                }
            }
            substring(text + pos, end - pos, type == 1, token);
            int ret = token_callback(ctx, 0, token.data(), static_cast<int>(token.size()), pos, end);
            if (ret != SQLITE_OK) {
                return ret;
            }
            pos = end;
        }
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
    return SQLITE_OK;
}

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra
