#include "support/search_bench_library.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include <boost/filesystem.hpp>

#include "fts5_ext/fts5_lshsearch.h"
#include "sample_library_writer.h"
#include "updater/filelist/filelist_database.h"
#include "updater/filelist/filelist_database_pool.h"

namespace lumivex_bench {

namespace {

const uint32_t kSeed = 20240101;
const size_t kProbes = 20;

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "bench: %s\n", message.c_str());
    std::exit(1);
}

void load_vectors(BenchLibrary& library) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((library.dir + "picvector.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        die("picvector.db does not open");
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fid, lsh, vector FROM image_vector ORDER BY fid", -1, &statement, nullptr) !=
        SQLITE_OK) {
        die(sqlite3_errmsg(db));
    }
    std::vector<double> numbers(lumivex_sample::kDimension);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const char* text = static_cast<const char*>(sqlite3_column_blob(statement, 2));
        int length = sqlite3_column_bytes(statement, 2);
        int read = quendra::drovik::base::database::getNumberFromString(text, length, numbers.data(),
                                                                        lumivex_sample::kDimension);
        if (read != lumivex_sample::kDimension) {
            die("a stored vector has " + std::to_string(read) + " numbers");
        }
        library.vector_fids.push_back(sqlite3_column_int64(statement, 0));
        for (double value : numbers) {
            library.vectors.push_back(static_cast<float>(value));
        }
        // Every few hundredth picture is a probe.
        if (library.vector_fids.size() % 397 == 1 && library.probe_codes.size() < kProbes) {
            library.probe_codes.push_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
            library.probe_vectors.push_back(
                std::vector<float>(library.vectors.end() - lumivex_sample::kDimension, library.vectors.end()));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

void write_marker(const std::string& path) {
    std::FILE* marker = std::fopen(path.c_str(), "w");
    if (marker == nullptr) {
        die("cannot write " + path);
    }
    std::fclose(marker);
}

// A library written by the previous version gains the relation indexes the
// way the client's files do: the file-list store opens it once.
void open_for_writing(const std::string& path) {
    quendra::drovik::lumivex::FilelistDatabasePool pool((quendra::drovik::base::database::DatabaseKeyProvider()));
    if (pool.initialize(path.c_str()) != 0) {
        die("the file-list store does not open " + path);
    }
    pool.close();
}

void exec(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        die(sqlite3_errmsg(db));
    }
}

// A page-for-page copy of `path` without the relation indexes.
void write_previous_copy(const std::string& path, const std::string& copy) {
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    if (sqlite3_open_v2(path.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_open_v2(copy.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        die("cannot copy " + path);
    }
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (backup == nullptr || sqlite3_backup_step(backup, -1) != SQLITE_DONE ||
        sqlite3_backup_finish(backup) != SQLITE_OK) {
        die("cannot copy " + path);
    }
    exec(target, std::string("DROP INDEX \"") + quendra::drovik::lumivex::kRelationTagIndex + "\"");
    exec(target, std::string("DROP INDEX \"") + quendra::drovik::lumivex::kRelationFidIndex + "\"");
    exec(target, "PRAGMA journal_mode=wal");
    sqlite3_close(target);
    sqlite3_close(source);
}

}  // namespace

const char kStreetWord[] = "Tower";

const BenchLibrary& bench_library(int count) {
    static std::map<int, std::unique_ptr<BenchLibrary>> libraries;
    std::unique_ptr<BenchLibrary>& slot = libraries[count];
    if (slot) {
        return *slot;
    }
    const char* root = std::getenv("LUMIVEX_BENCH_DATA");
    std::string base = root != nullptr && *root != '\0' ? root : "build/bench-data";
    slot.reset(new BenchLibrary());
    BenchLibrary& library = *slot;
    library.count = count;
    library.dir = base + "/library_" + std::to_string(count) + "_seed_" + std::to_string(kSeed) + "/";
    lumivex_sample::SampleLibrary generated(count, kSeed);
    library.queries = generated.queries();
    library.queries.push_back({"street", std::string("Pictures in a street or at a place called ") + kStreetWord,
                               std::string("{\"search_type\":1,\"start_index\":0,\"total_count\":100,\"site\":{"
                                           "\"Country\":[],\"Province\":[],\"City\":[],\"Street\":[\"") +
                                   kStreetWord + "\"]}}"});
    std::string done = library.dir + "complete";
    if (!boost::filesystem::exists(done)) {
        std::fprintf(stderr, "bench: writing a library of %d pictures to %s\n", count, library.dir.c_str());
        boost::filesystem::remove_all(library.dir);
        boost::filesystem::create_directories(library.dir);
        std::string error;
        if (lumivex_sample::write_sample_library(generated, library.dir, &error) != 0) {
            die(error);
        }
        write_marker(done);
    }
    open_for_writing(library.dir + "lumivex.db");
    std::string previous_dir = library.dir + "previous/";
    library.previous_main = previous_dir + "lumivex.db";
    if (!boost::filesystem::exists(previous_dir + "complete")) {
        boost::filesystem::remove_all(previous_dir);
        boost::filesystem::create_directories(previous_dir);
        write_previous_copy(library.dir + "lumivex.db", library.previous_main);
        write_marker(previous_dir + "complete");
    }
    load_vectors(library);
    return library;
}

lumivex_sample::SampleQuery query_of(const BenchLibrary& library, const std::string& kind) {
    for (const lumivex_sample::SampleQuery& query : library.queries) {
        if (query.kind == kind) {
            return query;
        }
    }
    return lumivex_sample::SampleQuery();
}

std::string similarity_request(const std::string& codes, const std::vector<float>& vector, double confidence,
                               int hitcount) {
    std::string json = "{\"search_type\":2,\"start_index\":0,\"total_count\":100,\"confidence\":" +
                       std::to_string(confidence) + ",\"hitcount\":" + std::to_string(hitcount) + ",\"lsh\":\"" +
                       codes + "\",\"vector\":[";
    for (size_t i = 0; i < vector.size(); ++i) {
        json += (i > 0 ? "," : "") + lumivex_sample::SampleLibrary::number_text(vector[i]);
    }
    return json + "]}";
}

double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    size_t index = static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

}  // namespace lumivex_bench
