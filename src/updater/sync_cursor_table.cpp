#include "updater/sync_cursor_table.h"

#include <sqlite3.h>

#include "base/log.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using base::database::SqliteConnection;

const char STR_FILE_LIST_TASK_CREATE_SYNC_TABLE[] =
    "BEGIN IMMEDIATE TRANSACTION; "
    "CREATE TABLE sync_cursor (name TEXT NOT NULL PRIMARY KEY,cursor TEXT, sync_count INTEGER, "
    "null_cursor_cycle INTEGER);"
    "COMMIT TRANSACTION; ";

const char STR_SYNC_CURSOR_INSERT[] =
    "INSERT OR REPLACE INTO sync_cursor(name,cursor,sync_count,null_cursor_cycle) "
    "VALUES(:name,:cursor,:sync_count,:null_cursor_cycle)";

const char STR_SYNC_CURSOR_SELECT[] =
    "SELECT name,cursor,sync_count,null_cursor_cycle FROM sync_cursor where name COLLATE quendradroviksort = :name";

namespace {

const int kDefaultNullCursorCycle = 50;

}  // namespace

SyncCursorTable::SyncCursorTable(const boost::shared_ptr<SqliteConnection>& connection)
    : _select(connection), _insert(connection) {}

int SyncCursorTable::select(std::string& cursor, int& sync_count, int& null_cursor_cycle, const std::string& name) {
    LVX_CHECK_RETURN(!name.empty(), 1);
    int ret = _select.bind_string(":name", name.c_str());
    if (ret == 0) {
        ret = _select.exec();
        if (ret == SQLITE_ROW) {
            std::string stored_cursor;
            int stored_count = 0;
            int stored_cycle = 0;
            ret = _select.get_string("cursor", stored_cursor);
            if (ret == 0) {
                ret = _select.get_int32("sync_count", stored_count);
            }
            if (ret == 0) {
                ret = _select.get_int32("null_cursor_cycle", stored_cycle);
            }
            if (ret == 0) {
                cursor = stored_cursor;
                sync_count = stored_count;
                null_cursor_cycle = stored_cycle;
            }
        } else if (ret == SQLITE_DONE) {
            cursor.clear();
            sync_count = 0;
            null_cursor_cycle = kDefaultNullCursorCycle;
            ret = 0;
        }
    }
    if (ret != 0) {
        LVX_ASSERT_FAIL();
    }
    _select.reset();
    return ret;
}

int SyncCursorTable::write(const std::string& cursor, int sync_count, int null_cursor_cycle, const std::string& name) {
    LVX_CHECK_RETURN(!name.empty(), 1);
    int ret = _insert.bind_string(":name", name.c_str());
    if (ret == 0) {
        ret = _insert.bind_string(":cursor", cursor.c_str());
    }
    if (ret == 0) {
        ret = _insert.bind_int32(":sync_count", sync_count);
    }
    if (ret == 0) {
        ret = _insert.bind_int32(":null_cursor_cycle", null_cursor_cycle);
    }
    if (ret != 0) {
        // A bind that failed is a failed check of its own.
        LVX_ASSERT_FAIL();
    } else {
        ret = _insert.exec();
        if (ret == SQLITE_DONE) {
            ret = 0;
        }
    }
    if (ret != 0) {
        LVX_ASSERT_FAIL();
    }
    _insert.reset();
    return ret;
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
