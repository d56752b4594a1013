#ifndef LUMIVEX_BASE_DATABASE_DATABASE_TRANSACTION_H
#define LUMIVEX_BASE_DATABASE_DATABASE_TRANSACTION_H

#include <boost/core/noncopyable.hpp>

#include "base/database/database_connection.h"

namespace quendra {
namespace drovik {
namespace base {
namespace database {

// A write transaction on one connection that rolls back in its destructor
// unless it was committed. A guard whose begin() was never called does
// nothing, so a caller can keep one on every path and begin only when it
// needs a transaction. Used by the connection's one borrower.
class SqliteTransaction : private boost::noncopyable {
public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();

    // "BEGIN IMMEDIATE TRANSACTION": 0 or the SQLite code. From this call on
    // the guard rolls back whatever transaction the connection has open,
    // also after a failed begin.
    int begin();
    // 0 or the SQLite code; a failed commit leaves the rollback to the guard.
    int commit();
    bool is_begun() const { return _begun; }

private:
    SqliteConnection& _connection;
    bool _begun;
    bool _committed;
};

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
