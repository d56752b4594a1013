#ifndef LUMIVEX_UPDATER_SYNC_CURSOR_TABLE_H
#define LUMIVEX_UPDATER_SYNC_CURSOR_TABLE_H

#include <string>

#include <boost/core/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include "base/database/database_connection.h"
#include "base/database/database_statement.h"

namespace quendra {
namespace drovik {
namespace lumivex {

// Table "sync_cursor": one row per synchronised data type, named by the type's
// cursor name. The picture file keeps the cursors of every type but the
// vectors, the vector file the vector cursor.
extern const char STR_FILE_LIST_TASK_CREATE_SYNC_TABLE[];
extern const char STR_SYNC_CURSOR_INSERT[];
extern const char STR_SYNC_CURSOR_SELECT[];

// The table's two statements on a store's connection. The store registers
// them among its statements, so that they are prepared and closed with the
// others, and is used by its borrower alone.
class SyncCursorTable : private boost::noncopyable {
public:
    explicit SyncCursorTable(const boost::shared_ptr<base::database::SqliteConnection>& connection);

    base::database::SqliteStatement& select_statement() { return _select; }
    base::database::SqliteStatement& insert_statement() { return _insert; }

    // A row gives its three values, each read fresh (a NULL cursor reads as
    // ""); no row gives "", 0, 50. An empty name is 1.
    int select(std::string& cursor, int& sync_count, int& null_cursor_cycle, const std::string& name);
    // Inserts or replaces the row of `name`: 0 or the failed bind's or
    // step's code. An empty name is 1.
    int write(const std::string& cursor, int sync_count, int null_cursor_cycle, const std::string& name);

private:
    base::database::SqliteStatement _select;
    base::database::SqliteStatement _insert;
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
