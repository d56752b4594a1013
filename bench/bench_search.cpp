// Search latency per query type on generated libraries of 10k and 100k
// pictures: the engine (the search pool, as the picture database manager calls
// it) against the same SQL with the same values through the plain SQLite C
// API, interleaved in one loop on the same files; and the similarity search
// against an exact brute-force search over the same vectors, with its recall.
//   bench_search [--benchmark_filter=...]    scales: LUMIVEX_BENCH_SCALES=10000,100000

#include <omp.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>
#include <faiss/IndexFlat.h>

#include "base/util.h"
#include "search/file_search_database_pool.h"
#include "search/vector_search_database.h"
#include "support/raw_search_peer.h"
#include "support/search_bench_library.h"

namespace {

using lumivex_bench::BenchLibrary;
using lumivex_bench::percentile;
using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

const char* const kKinds[] = {"time",          "place",           "street",          "people",    "things",
                              "people_things", "screenshot_count", "screenshot_list", "similarity"};

void add_counters(benchmark::State& state, const std::string& name, const std::vector<double>& samples) {
    state.counters[name + "_p50_us"] = percentile(samples, 0.5);
    state.counters[name + "_p95_us"] = percentile(samples, 0.95);
}

double ratio(const std::vector<double>& a, const std::vector<double>& b, double fraction) {
    double below = percentile(b, fraction);
    return below > 0 ? percentile(a, fraction) / below : 0.0;
}

void report(benchmark::State& state, const std::vector<double>& engine, const std::vector<double>& peer,
            const char* peer_name) {
    add_counters(state, "engine", engine);
    add_counters(state, peer_name, peer);
    state.counters["ratio_p50"] = ratio(engine, peer, 0.5);
    state.counters["ratio_p95"] = ratio(engine, peer, 0.95);
}

// The lower bound of the street search: one leading-% LIKE over every
// picture's street and every place of interest, counted.
class StreetScan {
public:
    explicit StreetScan(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(_db,
                               "SELECT (SELECT count(*) FROM image_filelist WHERE street LIKE :word ESCAPE '\\') + "
                               "(SELECT count(*) FROM image_poi_info WHERE poi_name LIKE :word ESCAPE '\\')",
                               -1, &_statement, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "bench: the street scan does not prepare\n");
            std::exit(1);
        }
    }
    ~StreetScan() {
        sqlite3_finalize(_statement);
        sqlite3_close(_db);
    }
    StreetScan(const StreetScan&) = delete;
    StreetScan& operator=(const StreetScan&) = delete;

    long long run() {
        sqlite3_bind_text(_statement, 1, (std::string("%") + lumivex_bench::kStreetWord + "%").c_str(), -1,
                          SQLITE_TRANSIENT);
        long long found = sqlite3_step(_statement) == SQLITE_ROW ? sqlite3_column_int64(_statement, 0) : -1;
        sqlite3_reset(_statement);
        return found;
    }

private:
    sqlite3* _db = nullptr;
    sqlite3_stmt* _statement = nullptr;
};

// Per iteration the engine, its own SQL through the raw API on the same file
// and the previous version's SQL through the raw API on the file as that
// version left it run one after the other, in an order that turns with each
// iteration; the street search also runs the plain scan of its two columns.
void query_latency(benchmark::State& state, int count, std::string kind) {
    const BenchLibrary& library = lumivex_bench::bench_library(count);
    lumivex_sample::SampleQuery query = lumivex_bench::query_of(library, kind);
    if (query.json.empty()) {
        state.SkipWithError("no such query");
        return;
    }
    quendra::drovik::lumivex::FileSearchDatabasePool pool((quendra::drovik::base::database::DatabaseKeyProvider()));
    if (pool.initialize((library.dir + "lumivex.db").c_str()) != 0) {
        state.SkipWithError("the search pool did not open");
        return;
    }
    lumivex_bench::RawSearchPeer peer(library.dir + "lumivex.db", library.dir + "picvector.db");
    lumivex_bench::RawSearchPeer previous(library.previous_main, library.dir + "picvector.db");
    std::unique_ptr<StreetScan> scan(kind == "street" ? new StreetScan(library.dir + "lumivex.db") : nullptr);
    lumivex_bench::PreparedRequest request = lumivex_bench::prepare_request(query.json);

    std::vector<double> samples[4];  // engine, raw, previous, scan
    const size_t sides = scan ? 4 : 3;
    long long rows = 0;
    size_t turn = 0;
    for (auto _ : state) {
        long long found_by[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < sides; ++k) {
            size_t side = (turn + k) % sides;
            Clock::time_point start = Clock::now();
            long long found = 0;
            if (side == 0) {
                std::vector<boost::property_tree::ptree> results;
                int type = 0;
                found = pool.execute_search(query.json, results, type) == 0 ? static_cast<long long>(results.size())
                                                                            : -1;
                benchmark::DoNotOptimize(results.data());
            } else if (side == 1) {
                found = peer.run(request);
            } else if (side == 2) {
                found = previous.run(request, true);
            } else {
                found = scan->run();
            }
            samples[side].push_back(micros(Clock::now() - start));
            found_by[side] = found;
        }
        ++turn;
        rows = found_by[0];
        if (found_by[0] < 0 || found_by[1] != found_by[0] || found_by[2] != found_by[0] || found_by[3] < 0) {
            state.SkipWithError("the engine and its peers disagree");
            break;
        }
    }
    report(state, samples[0], samples[1], "raw");
    add_counters(state, "previous", samples[2]);
    state.counters["previous_over_engine_p50"] = ratio(samples[2], samples[0], 0.5);
    state.counters["previous_over_raw_p50"] = ratio(samples[2], samples[1], 0.5);
    if (scan) {
        add_counters(state, "scan", samples[3]);
        state.counters["engine_over_scan_p50"] = ratio(samples[0], samples[3], 0.5);
    }
    state.counters["rows"] = static_cast<double>(rows);
    pool.close();
}

void similarity_recall(benchmark::State& state, int count, double confidence, int hitcount) {
    const BenchLibrary& library = lumivex_bench::bench_library(count);
    const int dimension = lumivex_sample::kDimension;
    omp_set_num_threads(1);
    faiss::IndexFlatL2 index(dimension);
    index.add(static_cast<faiss::Index::idx_t>(library.vector_fids.size()), library.vectors.data());
    quendra::drovik::lumivex::VectorSearchDatabase search;
    if (search.initialize((library.dir + "picvector.db").c_str(), nullptr, 0) != 0) {
        state.SkipWithError("picvector.db did not open");
        return;
    }
    std::vector<boost::property_tree::ptree> requests;
    for (size_t i = 0; i < library.probe_codes.size(); ++i) {
        requests.push_back(quendra::drovik::base::util::convert_string_to_ptree(
            lumivex_bench::similarity_request(library.probe_codes[i], library.probe_vectors[i], confidence, hitcount)));
    }
    std::vector<double> engine_samples;
    std::vector<double> exact_samples;
    double recall_sum = 0.0;
    long long probes = 0;
    size_t next = 0;
    for (auto _ : state) {
        size_t probe = next++ % requests.size();
        Clock::time_point start = Clock::now();
        std::vector<long long> fids;
        int ret = search.execute_search(requests[probe], fids);
        Clock::time_point middle = Clock::now();
        float distances[10];
        faiss::Index::idx_t labels[10];
        index.search(1, library.probe_vectors[probe].data(), 10, distances, labels);
        Clock::time_point end = Clock::now();
        if (ret != 0) {
            state.SkipWithError("the similarity search failed");
            break;
        }
        std::set<long long> exact;
        for (faiss::Index::idx_t label : labels) {
            if (label >= 0) {
                exact.insert(library.vector_fids[static_cast<size_t>(label)]);
            }
        }
        int found = 0;
        for (size_t i = 0; i < fids.size() && i < 10; ++i) {
            found += static_cast<int>(exact.count(fids[i]));
        }
        recall_sum += exact.empty() ? 1.0 : static_cast<double>(found) / static_cast<double>(exact.size());
        ++probes;
        engine_samples.push_back(micros(middle - start));
        exact_samples.push_back(micros(end - middle));
    }
    report(state, engine_samples, exact_samples, "exact");
    state.counters["recall_at_10"] = probes > 0 ? recall_sum / static_cast<double>(probes) : 0.0;
    state.counters["vectors"] = static_cast<double>(library.vector_fids.size());
    search.close();
}

std::vector<int> scales() {
    const char* text = std::getenv("LUMIVEX_BENCH_SCALES");
    std::vector<int> out;
    std::stringstream in(text != nullptr && *text != '\0' ? text : "10000,100000");
    std::string item;
    while (std::getline(in, item, ',')) {
        if (std::atoi(item.c_str()) > 0) {
            out.push_back(std::atoi(item.c_str()));
        }
    }
    return out;
}

void print_plans(int count) {
    const BenchLibrary& library = lumivex_bench::bench_library(count);
    lumivex_bench::RawSearchPeer peer(library.dir + "lumivex.db", library.dir + "picvector.db");
    lumivex_bench::RawSearchPeer previous(library.previous_main, library.dir + "picvector.db");
    std::fprintf(stderr, "query plans, %d pictures:\n", count);
    for (const char* kind : kKinds) {
        lumivex_sample::SampleQuery query = lumivex_bench::query_of(library, kind);
        if (!query.json.empty()) {
            lumivex_bench::PreparedRequest request = lumivex_bench::prepare_request(query.json);
            std::fprintf(stderr, "%s:\n%s  previous version:\n%s", kind, peer.plan(request).c_str(),
                         previous.plan(request, true).c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int count : scales()) {
        print_plans(count);
        for (const char* kind : kKinds) {
            benchmark::RegisterBenchmark(("search/" + std::string(kind) + "/" + std::to_string(count)).c_str(),
                                         query_latency, count, std::string(kind))
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(1.0);
        }
        // The generated query's setting, and a looser one that reaches further.
        const std::pair<double, int> settings[] = {{0.9, 2}, {0.5, 1}};
        for (const auto& setting : settings) {
            char name[96];
            std::snprintf(name, sizeof(name), "similarity_vs_exact/%d/confidence_%.1f/hitcount_%d", count,
                          setting.first, setting.second);
            benchmark::RegisterBenchmark(name, similarity_recall, count, setting.first, setting.second)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(1.0);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
