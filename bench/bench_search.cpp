// Search latency per query type on generated libraries of 10k and 100k
// pictures: the engine (the search pool, as the picture database manager calls
// it) against the same SQL with the same values through the plain SQLite C
// API, interleaved in one loop on the same files; and the similarity search
// against an exact brute-force search over the same vectors, with its recall.
//   bench_search [--benchmark_filter=...]    scales: LUMIVEX_BENCH_SCALES=10000,100000

#include <omp.h>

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

const char* const kKinds[] = {"time",           "place",           "people",    "things", "people_things",
                              "screenshot_count", "screenshot_list", "similarity"};

void report(benchmark::State& state, const std::vector<double>& engine, const std::vector<double>& peer,
            const char* peer_name) {
    double engine_p50 = percentile(engine, 0.5);
    double peer_p50 = percentile(peer, 0.5);
    double engine_p95 = percentile(engine, 0.95);
    double peer_p95 = percentile(peer, 0.95);
    state.counters["engine_p50_us"] = engine_p50;
    state.counters["engine_p95_us"] = engine_p95;
    state.counters[std::string(peer_name) + "_p50_us"] = peer_p50;
    state.counters[std::string(peer_name) + "_p95_us"] = peer_p95;
    state.counters["ratio_p50"] = peer_p50 > 0 ? engine_p50 / peer_p50 : 0.0;
    state.counters["ratio_p95"] = peer_p95 > 0 ? engine_p95 / peer_p95 : 0.0;
}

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
    lumivex_bench::RawSearchPeer peer(library.dir);
    lumivex_bench::PreparedRequest request = lumivex_bench::prepare_request(query.json);

    std::vector<double> engine_samples;
    std::vector<double> raw_samples;
    long long rows = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        std::vector<boost::property_tree::ptree> results;
        int type = 0;
        int ret = pool.execute_search(query.json, results, type);
        Clock::time_point middle = Clock::now();
        long long raw_rows = peer.run(request);
        Clock::time_point end = Clock::now();
        benchmark::DoNotOptimize(results.data());
        if (ret != 0 || raw_rows != static_cast<long long>(results.size())) {
            state.SkipWithError("the engine and the raw peer disagree");
            break;
        }
        rows = raw_rows;
        engine_samples.push_back(micros(middle - start));
        raw_samples.push_back(micros(end - middle));
    }
    report(state, engine_samples, raw_samples, "raw");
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
    lumivex_bench::RawSearchPeer peer(library.dir);
    std::fprintf(stderr, "query plans, %d pictures:\n", count);
    for (const char* kind : kKinds) {
        lumivex_sample::SampleQuery query = lumivex_bench::query_of(library, kind);
        if (!query.json.empty()) {
            std::fprintf(stderr, "%s:\n%s", kind, peer.plan(lumivex_bench::prepare_request(query.json)).c_str());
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
