#ifndef LUMIVEX_FTS5_EXT_FTS5_LSHCODE_TOKENIZER_H
#define LUMIVEX_FTS5_EXT_FTS5_LSHCODE_TOKENIZER_H

#include <sqlite3.h>

#include "fts5_ext/fts5_tokenizer_util.h"

namespace quendra {
namespace drovik {
namespace base {
namespace database {

// The FTS5 tokenizer "lshcode": the LSH codes of a picture separated by '#'.
// Each non-empty piece is a token, bytes unchanged; empty pieces give none.
int fts5LshcodeCreate(void* user_data, const char** args, int arg_count, Fts5Tokenizer** out);
void fts5LshcodeDelete(Fts5Tokenizer* tokenizer);
int fts5LshcodeTokenize(Fts5Tokenizer* tokenizer, void* ctx, int flags, const char* text, int text_len,
                        Fts5TokenCallback token_callback);

// The splitting itself; stops at the first error of the callback and returns it.
int lsh_tokenize(void* ctx, const char* text, int text_len, Fts5TokenCallback token_callback);

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
