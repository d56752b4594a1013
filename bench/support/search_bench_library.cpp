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

}  // namespace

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
    std::string done = library.dir + "complete";
    if (!boost::filesystem::exists(done)) {
        std::fprintf(stderr, "bench: writing a library of %d pictures to %s\n", count, library.dir.c_str());
        boost::filesystem::remove_all(library.dir);
        boost::filesystem::create_directories(library.dir);
        std::string error;
        if (lumivex_sample::write_sample_library(generated, library.dir, &error) != 0) {
            die(error);
        }
        std::FILE* marker = std::fopen(done.c_str(), "w");
        if (marker == nullptr) {
            die("cannot write " + done);
        }
        std::fclose(marker);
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
