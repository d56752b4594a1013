#include "base/database/database_transaction.h"

namespace quendra {
namespace drovik {
namespace base {
namespace database {

SqliteTransaction::SqliteTransaction(SqliteConnection& connection)
    : _connection(connection), _begun(false), _committed(false) {}

SqliteTransaction::~SqliteTransaction() {
    // SQLite ends the transaction itself after some errors (I/O, full disk,
    // interrupt); a second rollback would only fail.
    if (_begun && !_committed && _connection.in_transaction()) {
        _connection.rollback_transaction();
    }
}

int SqliteTransaction::begin() {
    _begun = true;
    return _connection.begin_write_transaction();
}

int SqliteTransaction::commit() {
    int ret = _connection.commit_transaction();
    _committed = ret == 0;
    return ret;
}

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra
