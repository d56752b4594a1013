#include "updater/store_database_pool.h"

#include <sqlite3.h>

#include <cstring>

#include "base/database/database_statement.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using base::database::SqliteConnection;
using base::database::SqliteStatement;

namespace {

bool schema_object_exists(SqliteConnection& connection, const StoreSchemaEntry& entry) {
    if (std::strcmp(entry.type, "table") == 0) {
        return connection.table_existed(entry.name);
    }
    try {
        SqliteStatement statement(connection.shared_from_this());
        if (statement.prepare("SELECT name FROM sqlite_master WHERE type=:type AND name=:name") != 0 ||
            statement.bind_string(":type", entry.type) != 0 || statement.bind_string(":name", entry.name) != 0) {
            return false;
        }
        return statement.exec() == SQLITE_ROW;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "schema_object_exists exception[%s]", e.what());
        return false;
    }
}

}  // namespace

void log_assert_fail(const CallSite& site) {
    internal_log(LOG_CLASS_ERROR, "ASSERT FAIL @ %s(%d)", site.file, site.line);
}

int create_missing_schema(SqliteConnection& connection, const char* pool_name, const StoreSchemaEntry* schema,
                          size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const StoreSchemaEntry& entry = schema[i];
        if (schema_object_exists(connection, entry)) {
            continue;
        }
        int ret = connection.execute_sql(entry.create_sql);
        if (ret != 0) {
            // A script that failed after its BEGIN leaves the transaction open.
            sqlite3* handle = connection.native_connection();
            if (handle != nullptr && sqlite3_get_autocommit(handle) == 0) {
                connection.rollback_transaction();
            }
            internal_log(LOG_CLASS_ERROR, "%s::initialize execute_sql %s fail[%d]", pool_name, entry.what, ret);
            return ret;
        }
    }
    return 0;
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
