// Batch writes through the store pools against the same rows written by one
// prepared statement in one transaction through the raw SQLite C API. Each
// iteration writes both, each to a fresh file of the same schema, one after
// the other in an order that turns with every iteration, so that the two are
// measured under the same load; the counters carry the figures.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <boost/property_tree/ptree.hpp>

#include "base/database/database_connection.h"
#include "base/database/database_statement.h"
#include "support/scratch_dir.h"
#include "updater/filelist/filelist_database_pool.h"
#include "updater/store_record.h"
#include "updater/vector_diff/vectordiff_database_pool.h"

namespace {

namespace lumivex = quendra::drovik::lumivex;
namespace store_record = quendra::drovik::lumivex::store_record;
using boost::property_tree::ptree;

using lumivex_bench::ScratchDir;

// A picture record with the keys the picture diff delivers.
ptree picture_record(long long fid) {
    ptree record;
    record.put("fid", fid);
    record.put("file_category", 3);
    record.put("deleted", "false");
    record.put("year", 2000 + fid % 24);
    record.put("month", 1 + fid % 12);
    record.put("day", 1 + fid % 28);
    record.put("action_type", 0);
    record.put("duration", 0);
    record.put("country", "Country " + std::to_string(fid % 7));
    record.put("province", "Province " + std::to_string(fid % 31));
    record.put("district", "District " + std::to_string(fid % 97));
    record.put("street", "Street " + std::to_string(fid % 1009));
    record.put("latitude", "31.2304");
    record.put("longitude", "121.4737");
    record.put("date_taken", 1500000000LL + fid * 60);
    record.put("ctime", 1500000000LL + fid * 61);
    record.put("mtime", 1500000000LL + fid * 62);
    record.put("resolution", "4032*3024");
    record.put("orientation", "1");
    record.put("server_path", "/photos/" + std::to_string(fid) + ".jpg");
    record.put("file_name", std::to_string(fid) + ".jpg");
    record.put("file_md5", "d41d8cd98f00b204e9800998ecf8427e");
    record.put("file_size", 3000000 + fid);
    record.put("faceinfo", "");
    record.put("city", "City " + std::to_string(fid % 53));
    record.put("local_ctime", 1500000000LL + fid);
    record.put("local_mtime", 1500000000LL + fid);
    record.add_child("tags_tree", ptree());
    record.add_child("poi_tree", ptree());
    return record;
}

std::vector<ptree> picture_records(long long count) {
    std::vector<ptree> records;
    records.reserve(static_cast<size_t>(count));
    for (long long fid = 1; fid <= count; ++fid) {
        records.push_back(picture_record(fid));
    }
    return records;
}

// A written column of image_filelist: all but the reserved ones, read from
// the file itself so that the peer binds exactly the store's columns.
struct Column {
    std::string name;
    std::string type;
};

std::vector<Column> written_columns(const std::string& path) {
    std::vector<Column> columns;
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT name, lower(type) FROM pragma_table_info('image_filelist') "
                           "WHERE name NOT LIKE 'reserved%' ORDER BY cid",
                           -1, &select, nullptr) == SQLITE_OK) {
        while (sqlite3_step(select) == SQLITE_ROW) {
            columns.push_back({reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                               reinterpret_cast<const char*>(sqlite3_column_text(select, 1))});
        }
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return columns;
}

// The typed values of one row, converted before the clock runs. Numbers
// of every width bind as 64-bit integers, which SQLite stores alike.
struct Row {
    std::vector<long long> numbers;
    std::vector<std::string> texts;
};

std::vector<Row> typed_rows(const std::vector<Column>& columns, const std::vector<ptree>& records) {
    std::vector<Row> rows(records.size());
    for (size_t r = 0; r < records.size(); ++r) {
        rows[r].numbers.resize(columns.size());
        rows[r].texts.resize(columns.size());
        for (size_t i = 0; i < columns.size(); ++i) {
            const char* name = columns[i].name.c_str();
            if (columns[i].type == "text") {
                rows[r].texts[i] = store_record::get_text(records[r], name);
            } else if (columns[i].type == "bool") {
                rows[r].numbers[i] = store_record::get_bool(records[r], name) ? 1 : 0;
            } else {
                rows[r].numbers[i] = store_record::get_int64(records[r], name);
            }
        }
    }
    return rows;
}

std::string insert_sql(const std::vector<Column>& columns) {
    std::string names;
    std::string values;
    for (size_t i = 0; i < columns.size(); ++i) {
        names += (i ? "," : "") + columns[i].name;
        values += i ? ",?" : "?";
    }
    return "insert or replace into image_filelist(" + names + ") values (" + values + ")";
}

// Makes the file's tables the way the client does.
void create_picture_database(const std::string& path) {
    lumivex::FilelistDatabasePool pool((quendra::drovik::base::database::DatabaseKeyProvider()));
    pool.initialize(path.c_str());
    pool.close();
}

void fail(benchmark::State& state, const char* what, int code) {
    state.SkipWithError((std::string(what) + " failed: " + std::to_string(code)).c_str());
}

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> samples) {
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    size_t middle = samples.size() / 2;
    return samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2.0;
}

// The milliseconds of each side per iteration; the rate ratio is the median
// of the iterations' own ratios (raw time over pool time).
void report_pair(benchmark::State& state, const std::vector<double>& pool, const std::vector<double>& raw,
                 long long records) {
    std::vector<double> ratios;
    for (size_t i = 0; i < pool.size() && i < raw.size(); ++i) {
        ratios.push_back(pool[i] > 0 ? raw[i] / pool[i] : 0.0);
    }
    state.counters["pool_ms"] = median(pool);
    state.counters["raw_ms"] = median(raw);
    state.counters["pool_per_s"] = median(pool) > 0 ? static_cast<double>(records) * 1000.0 / median(pool) : 0.0;
    state.counters["raw_per_s"] = median(raw) > 0 ? static_cast<double>(records) * 1000.0 / median(raw) : 0.0;
    state.counters["pool_over_raw_rate"] = median(ratios);
}

// A side writes the records to the fresh file at its path, adds the timed
// milliseconds to its samples and gives 0 or its failure code.
typedef std::function<int(const std::string& path, std::vector<double>& samples)> Side;

// Both sides once per iteration, in turns, each on a fresh file `file_name`.
void run_paired(benchmark::State& state, const char* file_name, const Side& pool, const char* pool_name,
                const Side& raw, const char* raw_name, long long records) {
    std::vector<double> pool_ms;
    std::vector<double> raw_ms;
    size_t turn = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < 2; ++k) {
            bool pool_side = (turn + k) % 2 == 0;
            ScratchDir dir;
            int ret = pool_side ? pool(dir.file(file_name), pool_ms) : raw(dir.file(file_name), raw_ms);
            if (ret != 0) {
                fail(state, pool_side ? pool_name : raw_name, ret);
                return;
            }
        }
        ++turn;
    }
    report_pair(state, pool_ms, raw_ms, records);
}

// The pragma every store connection runs when it opens (the journal mode is
// the file's own, WAL, set when the pool made it).
const char kStorePragmas[] = "PRAGMA temp_store = MEMORY";

int raw_insert_rows(const std::string& path, const std::vector<Column>& columns, const std::vector<Row>& rows) {
    sqlite3* db = nullptr;
    int ret = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (ret == SQLITE_OK) {
        ret = sqlite3_exec(db, kStorePragmas, nullptr, nullptr, nullptr);
    }
    sqlite3_stmt* insert = nullptr;
    if (ret == SQLITE_OK) {
        ret = sqlite3_prepare_v2(db, insert_sql(columns).c_str(), -1, &insert, nullptr);
    }
    if (ret == SQLITE_OK) {
        ret = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    for (size_t r = 0; ret == SQLITE_OK && r < rows.size(); ++r) {
        for (size_t i = 0; i < columns.size(); ++i) {
            int index = static_cast<int>(i) + 1;
            if (columns[i].type == "text") {
                sqlite3_bind_text(insert, index, rows[r].texts[i].c_str(), -1, SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(insert, index, rows[r].numbers[i]);
            }
        }
        ret = sqlite3_step(insert) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
    }
    if (ret == SQLITE_OK) {
        ret = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ret;
}

// The file of the client's schema, and its written columns.
std::vector<Column> picture_columns() {
    ScratchDir dir;
    std::string path = dir.file("lumivex.db");
    create_picture_database(path);
    return written_columns(path);
}

// The pool's batch add (timed: the batch alone) against the raw peer (timed:
// open, pragma, prepare, the rows in one transaction, close).
void BM_BatchAddPictures(benchmark::State& state) {
    std::vector<Column> columns = picture_columns();
    if (columns.size() != 40) {
        state.SkipWithError("unexpected picture table");
        return;
    }
    std::vector<ptree> records = picture_records(state.range(0));
    std::vector<Row> rows = typed_rows(columns, records);
    Side pool = [&](const std::string& path, std::vector<double>& samples) {
        lumivex::FilelistDatabasePool pool((quendra::drovik::base::database::DatabaseKeyProvider()));
        int ret = pool.initialize(path.c_str());
        Clock::time_point start = Clock::now();
        if (ret == 0) {
            ret = pool.batch_add_filelist_items(records);
        }
        samples.push_back(ms_since(start));
        pool.close();
        return ret;
    };
    Side raw = [&](const std::string& path, std::vector<double>& samples) {
        create_picture_database(path);
        Clock::time_point start = Clock::now();
        int ret = raw_insert_rows(path, columns, rows);
        samples.push_back(ms_since(start));
        return ret;
    };
    run_paired(state, "lumivex.db", pool, "batch_add_filelist_items", raw, "raw insert", state.range(0));
}

// What the statement's reset costs the pool on every record (before, it
// finalized and prepared the 40-parameter insert again).
void BM_ResetPicturesInsert(benchmark::State& state) {
    ScratchDir dir;
    std::string path = dir.file("lumivex.db");
    create_picture_database(path);
    std::string sql = insert_sql(written_columns(path));
    boost::shared_ptr<quendra::drovik::base::database::SqliteConnection> connection(
        new quendra::drovik::base::database::SqliteConnection());
    quendra::drovik::base::database::SqliteStatement insert(connection);
    if (connection->initialize(true, path.c_str(), nullptr, 0) != 0 || insert.prepare(sql.c_str()) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        if (insert.reset() != 0) {
            state.SkipWithError("reset failed");
            break;
        }
    }
    insert.close();
    state.SetItemsProcessed(state.iterations());
}

const int kDimension = 256;

// A vector record of the vector diff with a 256-number vector.
ptree vector_record(long long fid) {
    ptree record;
    record.put("fid", fid);
    std::string lsh;
    for (int band = 0; band < 16; ++band) {
        lsh += (band ? "#" : "") + std::to_string(band) + "_" + std::to_string((fid * 7919 + band * 104729) % 4096);
    }
    record.put("lsh", lsh);
    record.put("ctime", 1600000000LL + fid);
    ptree vector;
    for (int i = 0; i < kDimension; ++i) {
        char number[32];
        std::snprintf(number, sizeof(number), "%.6f", ((fid * 31 + i * 17) % 2001 - 1000) / 16000.0);
        ptree element;
        element.put_value(number);
        vector.push_back(std::make_pair(std::string(), element));
    }
    record.add_child("vector", vector);
    return record;
}

// The vector updates go in batches of at most this many records, as pages of
// the vector diff would; both sides write the same batches, each in one
// transaction. A tree of 10,000 vectors already takes about half a GiB.
const long long kVectorBatch = 10000;

// One batch of update entries for the vectors first_fid, first_fid + 1, ...
ptree vector_update_tree(long long first_fid, long long count) {
    ptree tree;
    for (long long fid = first_fid; fid < first_fid + count; ++fid) {
        ptree entry;
        entry.put("delete", "false");
        entry.add_child("filemeta", vector_record(fid));
        tree.push_back(std::make_pair("details", entry));
    }
    return tree;
}

// Gives the entries of `tree` the ids first_fid, first_fid + 1, ...
void renumber(ptree& tree, long long first_fid) {
    for (ptree::value_type& entry : tree) {
        entry.second.get_child("filemeta").put("fid", first_fid++);
    }
}

struct VectorRow {
    long long fid;
    std::string lsh;
    long long ctime;
    std::string vector;
};

// The raw peer needs the "lshcode" tokenizer for the index triggers, which
// only a connection of the library has; it borrows that connection's handle,
// runs the stores' pragma on it and everything else through the C API, in
// the same batches as the pool. Timed: from the pragma to the last commit.
int raw_insert_vectors(const std::string& path, const std::vector<VectorRow>& rows, double& elapsed_ms) {
    boost::shared_ptr<quendra::drovik::base::database::SqliteConnection> connection(
        new quendra::drovik::base::database::SqliteConnection());
    int ret = connection->initialize(true, path.c_str(), nullptr, 0);
    sqlite3* db = connection->native_connection();
    Clock::time_point start = Clock::now();
    if (ret == SQLITE_OK) {
        ret = sqlite3_exec(db, kStorePragmas, nullptr, nullptr, nullptr);
    }
    sqlite3_stmt* insert = nullptr;
    if (ret == SQLITE_OK) {
        ret = sqlite3_prepare_v2(db, "insert or replace into image_vector(fid, lsh, ctime, vector) values (?,?,?,?)", -1,
                                 &insert, nullptr);
    }
    for (size_t first = 0; ret == SQLITE_OK && first < rows.size(); first += kVectorBatch) {
        ret = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        size_t end = std::min(rows.size(), first + static_cast<size_t>(kVectorBatch));
        for (size_t r = first; ret == SQLITE_OK && r < end; ++r) {
            sqlite3_bind_int64(insert, 1, rows[r].fid);
            sqlite3_bind_text(insert, 2, rows[r].lsh.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 3, rows[r].ctime);
            sqlite3_bind_blob(insert, 4, rows[r].vector.data(), static_cast<int>(rows[r].vector.size()),
                              SQLITE_TRANSIENT);
            ret = sqlite3_step(insert) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
            sqlite3_reset(insert);
        }
        if (ret == SQLITE_OK) {
            ret = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_finalize(insert);
    elapsed_ms = ms_since(start);
    connection->close();
    return ret;
}

void create_vector_database(const std::string& path) {
    lumivex::VectorDiffDatabasePool pool((quendra::drovik::base::database::DatabaseKeyProvider()));
    pool.initialize(path.c_str());
    pool.close();
}

// The pool's vector batch update (timed: the batches alone) against the raw
// peer; the raw peer's vector texts are made before the clock runs.
void BM_VectorBatchUpdate(benchmark::State& state) {
    const long long total = state.range(0);
    ptree tree = vector_update_tree(1, std::min(total, kVectorBatch));
    std::vector<VectorRow> rows;
    for (long long first = 1; first <= total; first += kVectorBatch) {
        renumber(tree, first);
        for (const auto& child : tree) {
            const ptree& record = child.second.get_child("filemeta");
            rows.push_back({store_record::get_int64(record, "fid"), store_record::get_text(record, "lsh"),
                            store_record::get_int64(record, "ctime"),
                            lumivex::VectorDiffDatabase::vector_text(store_record::find_child(record, "vector"))});
        }
    }
    Side pool = [&](const std::string& path, std::vector<double>& samples) {
        lumivex::VectorDiffDatabasePool pool((quendra::drovik::base::database::DatabaseKeyProvider()));
        int ret = pool.initialize(path.c_str());
        double elapsed = 0.0;
        for (long long first = 1; ret == 0 && first <= total; first += kVectorBatch) {
            renumber(tree, first);
            Clock::time_point start = Clock::now();
            ret = pool.batch_update_vectordiff_items(tree);
            elapsed += ms_since(start);
        }
        samples.push_back(elapsed);
        pool.close();
        return ret;
    };
    Side raw = [&](const std::string& path, std::vector<double>& samples) {
        create_vector_database(path);
        double elapsed = 0.0;
        int ret = raw_insert_vectors(path, rows, elapsed);
        samples.push_back(elapsed);
        return ret;
    };
    run_paired(state, "picvector.db", pool, "batch_update_vectordiff_items", raw, "raw vector insert", total);
}

}  // namespace

BENCHMARK(BM_BatchAddPictures)->Arg(10000)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchAddPictures)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResetPicturesInsert);
BENCHMARK(BM_VectorBatchUpdate)->Arg(10000)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorBatchUpdate)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
