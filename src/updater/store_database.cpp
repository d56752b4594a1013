/*
 * Holds what the stores share: one SQLite connection, the registered statements, and the loops
 * that write, delete or update a batch of records. A derived class registers its statements before
 * initialize, which opens the file and prepares them, and supplies insert_record and delete_record
 * for the loops. Within a batch, errors of two kinds are kept apart: a bad item may be skipped,
 * while a database error is remembered in _sqlite_failure and stops the batch.
 */
#include "updater/store_database.h"

#include <sqlite3.h>

#include "base/log.h"
#include "updater/store_record.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using base::database::SqliteConnection;
using base::database::SqliteStatement;
using boost::property_tree::ptree;

namespace {

// Step and bind codes that come from the item itself rather than from the
// database: such an item is bad, the database is fine.
bool is_item_code(int ret) { return ret == SQLITE_CONSTRAINT || ret == SQLITE_MISMATCH || ret == SQLITE_TOOBIG; }

}  // namespace

const char STR_FILE_LIST_TASK_CREATE_VERSION_TABLE[] =
    "BEGIN IMMEDIATE TRANSACTION; CREATE TABLE version (table_name TEXT NOT NULL PRIMARY KEY,version INTEGER );"
    "COMMIT TRANSACTION; ";

// The second value lets a deletion go on past a bad item; adding records sets it to true and stops
// there.
const StoreDatabase::BatchRules StoreDatabase::kDeleteRules = {true, false};

StoreDatabase::StoreDatabase(const char* source)
    : _connection(new SqliteConnection()), _source(source), _count_statement(nullptr), _sqlite_failure(0) {}

StoreDatabase::~StoreDatabase() {}

// Only pointers are kept, so the statement and the SQL text must live as long as the store.
// Nothing reaches SQLite until initialize prepares the list.
void StoreDatabase::add_statement(SqliteStatement& statement, const char* sql) {
    _statements.push_back(std::make_pair(&statement, sql));
}

void StoreDatabase::set_count_statement(SqliteStatement& statement) { _count_statement = &statement; }

int StoreDatabase::initialize(const char* path, const void* /*key*/, int /*key_len*/) {
    LVX_CHECK_RETURN(path != nullptr, 1);
    LVX_CHECK_RETURN(_connection, 1);
    int ret = _connection->initialize(true, path, nullptr, 0);
    if (ret != 0) {
        LVX_ASSERT_FAIL();
        return ret;
    }
    // Every "insert or replace" writes a statement journal, which for a
    // picture row and its 14 indexes outgrows what SQLite keeps in memory and
    // would otherwise go to a temporary file.
    ret = _connection->execute_sql("PRAGMA temp_store = MEMORY");
    if (ret != 0) {
        LVX_ASSERT_FAIL();
        return ret;
    }
    // SQLite refuses to prepare a statement on a missing table, so the schema must be in place by
    // now. The first failure ends the loop with its code.
    for (size_t i = 0; i < _statements.size(); ++i) {
        ret = _statements[i].first->prepare(_statements[i].second);
        if (ret != 0) {
            LVX_ASSERT_FAIL();
            return ret;
        }
    }
    return 0;
}

sqlite3* StoreDatabase::native_connection() const {
    LVX_CHECK_RETURN(_connection, nullptr);
    return _connection->native_connection();
}

// Statements are closed before the connection, because SQLite does not close a connection normally
// while prepared statements are still open on it.
int StoreDatabase::close() {
    LVX_CHECK_RETURN(_connection, 1);
    for (size_t i = 0; i < _statements.size(); ++i) {
        _statements[i].first->close();
    }
    return _connection->close();
}

// Sets the output only when the count was read. On failure it keeps its old value, so the caller
// has to check the result first.
int StoreDatabase::count(int& out) {
    LVX_CHECK_RETURN(_count_statement != nullptr, 1);
    int ret = _count_statement->exec();
    if (ret == SQLITE_ROW) {
        int value = 0;
        ret = _count_statement->get_int32("cnt", value);
        if (ret != 0) {
            LVX_ASSERT_FAIL();
        } else {
            out = value;
        }
    } else {
        LVX_ASSERT_FAIL();
    }
    // Reset on success and failure alike, since a statement left on its row would keep the read
    // open and could not be started afresh.
    _count_statement->reset();
    return ret;
}

int StoreDatabase::query_items(unsigned first, unsigned /*unused*/, unsigned last, ptree& /*tree*/, unsigned* total) {
    LVX_CHECK_RETURN(total != nullptr, 1);
    LVX_CHECK_RETURN(_count_statement != nullptr, 1);
    int rows = 0;
    if (_count_statement->exec() == SQLITE_ROW && _count_statement->get_int32("cnt", rows) != 0) {
        rows = 0;
    }
    _count_statement->reset();
    *total = static_cast<unsigned>(rows);
    if (last < first) {
        LVX_ASSERT_FAIL();
    }
    return 0;
}

int StoreDatabase::process_query_items(unsigned first, unsigned /*unused*/, unsigned last, ptree& /*tree*/) {
    LVX_CHECK_RETURN(last >= first, 1);
    return 0;
}

// Remembers the first database error and returns the code unchanged, so it can wrap any call. If a
// batch meets SQLITE_CONSTRAINT, then SQLITE_IOERR, then SQLITE_FULL, the I/O error is kept: the
// first belongs to the item, and the last comes too late.
int StoreDatabase::note_sqlite_result(int ret) {
    if (ret != SQLITE_OK && ret != SQLITE_ROW && ret != SQLITE_DONE && !is_item_code(ret) && _sqlite_failure == 0) {
        _sqlite_failure = ret;
    }
    return ret;
}

// A write is finished only with SQLITE_DONE, which becomes 0. Any other code, even SQLITE_ROW, is
// returned as a failure.
int StoreDatabase::step_write(SqliteStatement& statement) {
    int ret = statement.exec();
    if (ret == SQLITE_DONE) {
        return 0;
    }
    LVX_ASSERT_FAIL();
    note_sqlite_result(ret);
    return ret;
}

// Turns the exception of an unreadable key into false, with a log line naming the store. The
// output is then not to be used.
bool StoreDatabase::read_key(const ptree& record, const char* key, long long& out) const {
    try {
        out = store_record::get_int64(record, key);
        return true;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "%s read key fail[%s]", _source, e.what());
        return false;
    }
}

// The key is read inside the function given to run_item, and the statement is bound and stepped
// only if the reader returns 0. Otherwise the reader's code is the result and nothing is deleted.
int StoreDatabase::delete_by_key(SqliteStatement& statement, const char* what, const char* parameter,
                                 const KeyReader& read) {
    return run_item(statement, what, [&]() -> int {
        long long key = 0;
        int ret = read(key);
        return ret != 0 ? ret : bind(statement).int64(parameter, key).step();
    });
}

void StoreDatabase::log_item_exception(const char* what, const std::exception& e) const {
    internal_log(LOG_CLASS_ERROR, "%s fail[%s]", what, e.what());
}

void StoreDatabase::log_item_failure(const char* what, int ret) const {
    // The connection's message is the failed call's own while its code is
    // that call's; a refusal of the wrapper itself has only the code's text.
    sqlite3* db = native_connection();
    const char* text = db != nullptr && (sqlite3_extended_errcode(db) == ret || sqlite3_errcode(db) == ret)
                           ? sqlite3_errmsg(db)
                           : sqlite3_errstr(ret);
    internal_log(LOG_CLASS_ERROR, "%s fail[%s]", what, text);
}

StoreDatabase::Binder::Binder(StoreDatabase& store, SqliteStatement& statement)
    : _store(store), _statement(statement), _ret(0) {}

// Each bind result passes through the store, so a database error during binding also stops the
// batch, not only one during the step.
StoreDatabase::Binder& StoreDatabase::Binder::note(int ret) {
    _ret = _store.note_sqlite_result(ret);
    return *this;
}

// Once a bind has failed, the later ones do nothing. If the second of six fails, the other four
// are skipped, and step returns the code of the second.
StoreDatabase::Binder& StoreDatabase::Binder::int32(const char* name, int value) {
    return _ret != 0 ? *this : note(_statement.bind_int32(name, value));
}

StoreDatabase::Binder& StoreDatabase::Binder::int64(const char* name, long long value) {
    return _ret != 0 ? *this : note(_statement.bind_int64(name, value));
}

StoreDatabase::Binder& StoreDatabase::Binder::text(const char* name, const std::string& value) {
    return _ret != 0 ? *this : note(_statement.bind_string(name, value.c_str()));
}

StoreDatabase::Binder& StoreDatabase::Binder::blob_or_null(const char* name, const std::string& value) {
    if (_ret != 0) {
        return *this;
    }
    // An empty value is stored as NULL, so a column without data and one given an empty blob read
    // the same.
    if (value.empty()) {
        return note(_statement.bind_null(name));
    }
    return note(_statement.bind_blob(name, value.data(), static_cast<int>(value.size())));
}

int StoreDatabase::Binder::step() {
    // The statement is not run with a parameter missing, as SQLite would treat an unbound one as
    // NULL and write an incomplete row.
    if (_ret != 0) {
        LVX_ASSERT_FAIL();
        return _ret;
    }
    return _store.step_write(_statement);
}

// Decides whether the batch goes on: 0 means yes. A database error wins over the item's own
// result. An item that returned 1 ends an add with 1, while a delete or update carries on.
int StoreDatabase::end_item(int ret, const BatchRules& rules) {
    if (_sqlite_failure != 0) {
        internal_log(LOG_CLASS_ERROR, "%s batch stopped by sqlite error[%d]", _source, _sqlite_failure);
        return _sqlite_failure;
    }
    if (ret != 0 && rules.stop_at_bad_item) {
        return ret;
    }
    return 0;
}

int StoreDatabase::finish_batch(base::database::SqliteTransaction& transaction) {
    // A batch that opened no transaction of its own has nothing to commit, which counts as
    // success.
    if (!transaction.is_begun()) {
        return 0;
    }
    int ret = transaction.commit();
    if (ret != 0) {
        LVX_ASSERT_FAIL();
        return ret;
    }
    return 0;
}

// The flag tells whether the batch opens its own transaction. An empty list is refused with 1
// rather than taken as nothing to do.
int StoreDatabase::add_records(const std::vector<ptree>& records, bool transaction) {
    LVX_CHECK_RETURN(!records.empty(), 1);
    BatchRules rules = {transaction, true};
    return run_batch(records, rules, [this](const ptree& record) { return insert_record(record); });
}

// Runs without a transaction of its own and reduces every failure code to 1, so callers cannot
// tell the causes apart here.
int StoreDatabase::batch_add(const std::vector<ptree>& records) { return add_records(records, false) == 0 ? 0 : 1; }

// An empty tree means no changes and gives 0, whereas update_records treats the same tree as an
// error.
int StoreDatabase::batch_update(const ptree& tree) { return tree.empty() ? 0 : update_records(tree, false); }

int StoreDatabase::delete_records(const std::vector<ptree>& records) {
    LVX_CHECK_RETURN(!records.empty(), 1);
    return run_batch(records, kDeleteRules, [this](const ptree& record) { return delete_record(record); });
}

int StoreDatabase::update_records(const ptree& tree, bool transaction) {
    LVX_CHECK_RETURN(!tree.empty(), 1);
    BatchRules rules = {transaction, false};
    return run_batch(tree, rules, [this](const ptree::value_type& child) {
        bool remove = false;
        const ptree* record = nullptr;
        // An unusable entry counts as a bad item. The rules above do not stop at those, so
        // end_item turns the 1 into 0 and the next entry is processed.
        if (!read_update_entry(child.second, remove, record)) {
            return 1;
        }
        return remove ? delete_record(*record) : insert_record(*record);
    });
}

// Splits an update entry into its "delete" flag and its "filemeta" record. The outputs are
// meaningful only when the result is true, because the flag may already be set when the record
// proves to be missing or empty.
bool StoreDatabase::read_update_entry(const ptree& entry, bool& remove, const ptree*& record) const {
    if (entry.empty()) {
        return false;
    }
    try {
        remove = store_record::get_bool(entry, "delete");
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "%s batch_update skip[%s]", _source, e.what());
        return false;
    }
    record = store_record::find_child(entry, "filemeta");
    if (record == nullptr || record->empty()) {
        internal_log(LOG_CLASS_ERROR, "%s batch_update skip[no filemeta]", _source);
        return false;
    }
    return true;
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
