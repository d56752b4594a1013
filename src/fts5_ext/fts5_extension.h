#ifndef LUMIVEX_FTS5_EXT_FTS5_EXTENSION_H
#define LUMIVEX_FTS5_EXT_FTS5_EXTENSION_H

struct sqlite3;

namespace quendra {
namespace drovik {
namespace base {
namespace database {

// Adds the tokenizers "mars" and "lshcode" and the function "lshsearch" to
// FTS5 on one connection (only this one: other connections of the process,
// the client's own among them, are not touched). Returns an SQLite code.
int register_fts5_extensions(sqlite3* db);

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
