#ifndef LUMIVEX_UPDATER_STORE_DATABASE_H
#define LUMIVEX_UPDATER_STORE_DATABASE_H

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <boost/core/noncopyable.hpp>
#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>

#include "base/database/database_connection.h"
#include "base/database/database_statement.h"
#include "base/database/database_transaction.h"
#include "base/log.h"

struct sqlite3;

namespace quendra {
namespace drovik {
namespace lumivex {

// The "version" table of the picture file and of the vector file.
extern const char STR_FILE_LIST_TASK_CREATE_VERSION_TABLE[];

// What the five picture stores share: their connection, the statements they
// prepare at initialize, the row count, the batch rules and the deletes by key.
// A store is used by one thread at a time (its pool's borrower) and takes no
// lock; its connection is opened without SQLite's mutex.
//
// Batch rules: two or more items run in one write transaction. A failure of
// SQLite itself (busy, I/O, disk full, interrupted...) ends any batch: the
// transaction is rolled back while it is still open, and the code is
// returned, so no batch reports writes that did not happen. A bad item (a
// value that does not convert, a missing key the store needs) stops an add,
// which rolls back; a delete or an update skips it.
class StoreDatabase : private boost::noncopyable {
public:
    virtual ~StoreDatabase();

    // Opens the file (the key arguments are not used: no store is keyed),
    // keeps SQLite's temporary files in memory and prepares the registered
    // statements in order; the first failure is returned.
    int initialize(const char* path, const void* key, int key_len);
    // The raw handle, null when not open.
    sqlite3* native_connection() const;
    // Finalizes the statements, then closes the connection.
    int close();
    // The number of rows of the store's main table.
    int count(int& out);
    // The plain loops of a single item (no transaction): the add stops at
    // the first failure and gives 1; the update applies every change, and a
    // tree without children has none to apply (0).
    int batch_add(const std::vector<boost::property_tree::ptree>& records);
    int batch_update(const boost::property_tree::ptree& tree);
    // 0 when last >= first, else 1; no rows are read.
    virtual int process_query_items(unsigned first, unsigned unused, unsigned last, boost::property_tree::ptree& tree);

protected:
    // `source` names the store in log lines ("FilelistDatabasePool::FilelistDatabase").
    explicit StoreDatabase(const char* source);

    // The stores' queries: the row count goes to *total, no rows are read.
    // `first` and `last` are only checked (last below first is logged).
    int query_items(unsigned first, unsigned unused, unsigned last, boost::property_tree::ptree& tree, unsigned* total);

    // Statements are members of the store, registered in preparation order
    // by its constructor; the count statement reads column "cnt".
    void add_statement(base::database::SqliteStatement& statement, const char* sql);
    void set_count_statement(base::database::SqliteStatement& statement);

    // Binds a sequence of parameters; after the first failure nothing more is
    // bound and step() gives its code.
    class Binder {
    public:
        Binder(StoreDatabase& store, base::database::SqliteStatement& statement);
        Binder& int32(const char* name, int value);
        Binder& int64(const char* name, long long value);
        Binder& text(const char* name, const std::string& value);
        // A BLOB of the bytes, or NULL for an empty text.
        Binder& blob_or_null(const char* name, const std::string& value);
        // Steps the write once everything is bound: 0 for done, else the
        // code of the failed bind (logged as a failed check) or step.
        int step();

    private:
        Binder& note(int ret);
        StoreDatabase& _store;
        base::database::SqliteStatement& _statement;
        int _ret;
    };
    Binder bind(base::database::SqliteStatement& statement) { return Binder(*this, statement); }

    // Reads a 64-bit key of a record; false (logged) when it does not convert.
    bool read_key(const boost::property_tree::ptree& record, const char* key, long long& out) const;

    // A delete by key as one item: `read` gives the key (0) or fails the item
    // (its code), then `statement` runs with the key bound to `parameter`
    // (":fid" or ":tag_id"). An exception is logged as "<what> fail[<text>]".
    typedef boost::function<int(long long& key)> KeyReader;
    int delete_by_key(base::database::SqliteStatement& statement, const char* what, const char* parameter,
                      const KeyReader& read);

    // Runs `body` (reading, binding, stepping) and resets the statement in
    // every case. An exception is logged as "<what> fail[<text>]" and gives 1.
    template <typename Body>
    int run_item(base::database::SqliteStatement& statement, const char* what, Body body);

    // One record of the store's batches: an insert, and a delete by the
    // record's key. Both return 0 or their failure code.
    virtual int insert_record(const boost::property_tree::ptree& record) = 0;
    virtual int delete_record(const boost::property_tree::ptree& record) = 0;

    // The batches, after their argument check (an empty list or tree is 1).
    // `transaction` false gives the plain loops of a single item.
    int add_records(const std::vector<boost::property_tree::ptree>& records, bool transaction);
    int delete_records(const std::vector<boost::property_tree::ptree>& records);
    // Each child {"delete": bool, "filemeta": record}; a child or record
    // without fields, an unreadable "delete" or no "filemeta" is skipped.
    int update_records(const boost::property_tree::ptree& tree, bool transaction);

    struct BatchRules {
        bool transaction;  // from two items on
        bool stop_at_bad_item;
    };
    static const BatchRules kDeleteRules;

    // Applies `item` to every element; see the batch rules above.
    template <typename Items, typename Item>
    int run_batch(const Items& items, const BatchRules& rules, Item item);

    // Logs "<what> fail[<text>]" for a bind or step of the current item that
    // failed with `ret`, with SQLite's text for it; before the reset.
    void log_item_failure(const char* what, int ret) const;

    // The code of a failure of SQLite itself during the current item, or 0.
    int sqlite_failure() const { return _sqlite_failure; }

    boost::shared_ptr<base::database::SqliteConnection> _connection;

private:
    int note_sqlite_result(int ret);
    // Steps a write: 0 for done, else the code.
    int step_write(base::database::SqliteStatement& statement);
    // 0 to go on; otherwise the batch's result (the caller's transaction
    // guard rolls back).
    int end_item(int ret, const BatchRules& rules);
    // Commits a begun transaction: 0 or the failed commit's code.
    int finish_batch(base::database::SqliteTransaction& transaction);
    void log_item_exception(const char* what, const std::exception& e) const;
    // False (logged) for an entry to skip.
    bool read_update_entry(const boost::property_tree::ptree& entry, bool& remove,
                           const boost::property_tree::ptree*& record) const;

    const char* _source;
    std::vector<std::pair<base::database::SqliteStatement*, const char*> > _statements;
    base::database::SqliteStatement* _count_statement;
    int _sqlite_failure;
};

template <typename Body>
int StoreDatabase::run_item(base::database::SqliteStatement& statement, const char* what, Body body) {
    int ret = 1;
    try {
        ret = body();
    } catch (const std::exception& e) {
        log_item_exception(what, e);
        ret = 1;
    }
    statement.reset();
    return ret;
}

template <typename Items, typename Item>
int StoreDatabase::run_batch(const Items& items, const BatchRules& rules, Item item) {
    // Rolls back on every way out but the commit.
    base::database::SqliteTransaction transaction(*_connection);
    if (rules.transaction && items.size() >= 2 && transaction.begin() != 0) {
        LVX_ASSERT_FAIL();
        return 1;
    }
    for (typename Items::const_iterator it = items.begin(); it != items.end(); ++it) {
        _sqlite_failure = 0;
        int ret = end_item(item(*it), rules);
        if (ret != 0) {
            return ret;
        }
    }
    return finish_batch(transaction);
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
