#ifndef LUMIVEX_FTS5_EXT_FTS5_TOKENIZER_UTIL_H
#define LUMIVEX_FTS5_EXT_FTS5_TOKENIZER_UTIL_H

#include <sqlite3.h>

#include <string>

namespace quendra {
namespace drovik {
namespace base {
namespace database {

// The callback through which a tokenizer hands each token to FTS5.
typedef int (*Fts5TokenCallback)(void* ctx, int flags, const char* token, int token_len, int start, int end);

// The instance of a tokenizer that keeps no state (FTS5 only needs a distinct
// pointer): SQLITE_NOMEM when it cannot be allocated.
int fts5_create_stateless_tokenizer(Fts5Tokenizer** out);
void fts5_delete_stateless_tokenizer(Fts5Tokenizer* tokenizer);

bool fts5_isdigit(unsigned char c);

// Bytes a UTF-8 character with this lead byte takes: 1 below 0x80, 0 for a
// continuation byte, 2 to 6 from the lead bits (0xF8 up: 5, 0xFC and 0xFD: 6).
int getUtf8CharByteCount(unsigned char c);

// Byte class for tokenizing: 0 digit, 1 ASCII letter, 2 to 6 the lead byte of
// a character of that many bytes, -1 anything else (a separator).
int getType(unsigned char c);

// Copies `len` bytes of `text` into `out`, ASCII letters lower-cased when asked.
// Throws std::bad_alloc.
void substring(const char* text, int len, bool lower, std::string& out);

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
