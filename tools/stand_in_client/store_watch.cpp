/*
 * Takes one look at the two database files and turns it into a StoreCounts. Each call of
 * read_store_counts opens both files afresh, counts the rows of five tables, gathers the cursors
 * of both files into one map and closes the files on return. The caller's struct is written only
 * after every count has succeeded, so a failed look leaves it as it was.
 */
#include "store_watch.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path) : _db(nullptr) {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0 ||
            sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite can hand back a handle even when opening fails, so it is closed here; after a
            // failed stat it is still null, which sqlite3_close accepts.
            sqlite3_close(_db);
            _db = nullptr;
            return;
        }
        sqlite3_busy_timeout(_db, 200);
    }
    ~ReadOnlyFile() { sqlite3_close(_db); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool ok() const { return _db != nullptr; }

    // The count, or -1 while the table is not there or cannot be read.
    long long count(const char* table) const {
        // A table name cannot be a bound parameter, so it is joined into the text; callers pass
        // fixed names only.
        const std::string sql = std::string("SELECT count(*) FROM ") + table;
        sqlite3_stmt* statement = nullptr;
        long long value = -1;
        if (sqlite3_prepare_v2(_db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
        return value;
    }

    void cursors(std::map<std::string, std::string>* out) const {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(_db, "SELECT name, cursor FROM sync_cursor", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char* name = sqlite3_column_text(statement, 0);
                const unsigned char* cursor = sqlite3_column_text(statement, 1);
                // A null cursor still gets an entry, as empty text: SyncProgress asks only whether
                // the name is there.
                if (name != nullptr) {
                    (*out)[reinterpret_cast<const char*>(name)] =
                        cursor != nullptr ? reinterpret_cast<const char*>(cursor) : "";
                }
            }
        }
        sqlite3_finalize(statement);
    }

private:
    sqlite3* _db;
};

}  // namespace

bool read_store_counts(const std::string& data_dir, StoreCounts* counts) {
    ReadOnlyFile main_file(data_dir + "lumivex.db");
    ReadOnlyFile vector_file(data_dir + "picvector.db");
    if (!main_file.ok() || !vector_file.ok()) {
        return false;
    }
    StoreCounts read;
    read.pictures = main_file.count("image_filelist");
    read.places = main_file.count("image_poi_info");
    read.tags = main_file.count("tags_info");
    read.people = main_file.count("face_remark");
    read.vectors = vector_file.count("image_vector");
    // An empty table counts 0 and passes; a single -1 fails the whole look.
    if (read.pictures < 0 || read.places < 0 || read.tags < 0 || read.people < 0 || read.vectors < 0) {
        return false;
    }
    main_file.cursors(&read.cursors);
    vector_file.cursors(&read.cursors);
    *counts = read;
    return true;
}
