#include "fts5_ext/fts5_tokenizer_util.h"

namespace quendra {
namespace drovik {
namespace base {
namespace database {

int fts5_create_stateless_tokenizer(Fts5Tokenizer** out) {
    *out = static_cast<Fts5Tokenizer*>(sqlite3_malloc(8));
    return *out != nullptr ? SQLITE_OK : SQLITE_NOMEM;
}

void fts5_delete_stateless_tokenizer(Fts5Tokenizer* tokenizer) { sqlite3_free(tokenizer); }

bool fts5_isdigit(unsigned char c) { return c >= '0' && c <= '9'; }

int getUtf8CharByteCount(unsigned char c) {
    if (c < 0x80) {
        return 1;
    }
    if (c < 0xC0) {
        return 0;
    }
    if (c < 0xE0) {
        return 2;
    }
    if (c < 0xF0) {
        return 3;
    }
    if (c < 0xF8) {
        return 4;
    }
    if (c == 0xFC || c == 0xFD) {
        return 6;
    }
    return 5;
}

int getType(unsigned char c) {
    if (fts5_isdigit(c)) {
        return 0;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return 1;
    }
    if (c >= 0xC0) {
        return getUtf8CharByteCount(c);
    }
    return -1;
}

void substring(const char* text, int len, bool lower, std::string& out) {
    out.assign(text, static_cast<size_t>(len));
    if (lower) {
        for (char& ch : out) {
            if (ch >= 'A' && ch <= 'Z') {
                ch = static_cast<char>(ch - 'A' + 'a');
            }
        }
    }
}

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra
