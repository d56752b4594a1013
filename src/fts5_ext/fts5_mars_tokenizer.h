#ifndef LUMIVEX_FTS5_EXT_FTS5_MARS_TOKENIZER_H
#define LUMIVEX_FTS5_EXT_FTS5_MARS_TOKENIZER_H

#include <sqlite3.h>

#include "fts5_ext/fts5_tokenizer_util.h"

namespace quendra {
namespace drovik {
namespace base {
namespace database {

// The FTS5 tokenizer "mars": every character of two or more UTF-8 bytes is a
// token of its own (so a Chinese phrase gives one token per character); a run
// of ASCII digits, or of ASCII letters (lower-cased), is one token; every other
// byte separates. Offsets are bytes of the given text.
int fts5MarsCreate(void* user_data, const char** args, int arg_count, Fts5Tokenizer** out);
void fts5MarsDelete(Fts5Tokenizer* tokenizer);
int fts5MarsTokenize(Fts5Tokenizer* tokenizer, void* ctx, int flags, const char* text, int text_len,
                     Fts5TokenCallback token_callback);

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
