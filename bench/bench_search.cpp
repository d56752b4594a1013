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

// The plain scans under the street search: one leading-% LIKE over every
// picture's street, and one over every place of interest, each counted.
class StreetScan {
public:
    explicit StreetScan(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            !prepare("SELECT count(*) FROM image_filelist WHERE street LIKE :word ESCAPE '\\'", &_statements[0]) ||
            !prepare("SELECT count(*) FROM image_poi_info WHERE poi_name LIKE :word ESCAPE '\\'", &_statements[1])) {
            std::fprintf(stderr, "bench: the street scans do not prepare\n");
            std::exit(1);
        }
    }
    ~StreetScan() {
        sqlite3_finalize(_statements[0]);
        sqlite3_finalize(_statements[1]);
        sqlite3_close(_db);
    }
    StreetScan(const StreetScan&) = delete;
    StreetScan& operator=(const StreetScan&) = delete;

    // 0: the streets, 1: the places of interest.
    long long run(int which) {
        sqlite3_stmt* statement = _statements[which];
        sqlite3_bind_text(statement, 1, (std::string("%") + lumivex_bench::kStreetWord + "%").c_str(), -1,
                          SQLITE_TRANSIENT);
        long long found = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_reset(statement);
        return found;
    }

private:
    bool prepare(const char* sql, sqlite3_stmt** statement) {
        return sqlite3_prepare_v2(_db, sql, -1, statement, nullptr) == SQLITE_OK;
    }

    sqlite3* _db = nullptr;
    sqlite3_stmt* _statements[2] = {nullptr, nullptr};
};

// The objects in an answer's "result" array, counted by their "fid" (the
// screenshot count's one object has none).
long long answer_rows(const std::string& answer) {
    if (answer.find("\"total_cnt\":") != std::string::npos) {
        return 1;
    }
    long long rows = 0;
    for (size_t at = answer.find("\"fid\":"); at != std::string::npos; at = answer.find("\"fid\":", at + 1)) {
        ++rows;
    }
    return rows;
}

// Per iteration the engine, its own SQL through the raw API on the same file,
// the previous version's SQL through the raw API on the file as that version
// left it, and the engine's SQL on that file too (a file that never gained the
// relation indexes) run one after the other, in an order that turns with each
// iteration; the street search also runs the plain scans of its two columns.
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

    // engine, raw, previous, the engine's SQL on the previous file, street scan, place-of-interest scan
    std::vector<double> samples[6];
    const size_t sides = scan ? 6 : 4;
    long long rows = 0;
    size_t turn = 0;
    // The engine's answer is dropped outside the clock, as the raw peer's rows
    // are kept until its next run.
    std::string answer;
    for (auto _ : state) {
        long long found_by[6] = {0, 0, 0, 0, 0, 0};
        for (size_t k = 0; k < sides; ++k) {
            size_t side = (turn + k) % sides;
            std::string().swap(answer);
            Clock::time_point start = Clock::now();
            long long found = 0;
            int code = 0;
            if (side == 0) {
                int type = 0;
                code = pool.execute_search(query.json, answer, type);
                benchmark::DoNotOptimize(answer.data());
            } else if (side == 1) {
                found = peer.run(request);
            } else if (side == 2) {
                found = previous.run(request, true);
            } else if (side == 3) {
                found = previous.run(request);
            } else {
                found = scan->run(static_cast<int>(side) - 4);
            }
            samples[side].push_back(micros(Clock::now() - start));
            if (side == 0) {
                found = code == 0 ? answer_rows(answer) : -1;
            }
            found_by[side] = found;
        }
        ++turn;
        rows = found_by[0];
        if (found_by[0] < 0 || found_by[1] != found_by[0] || found_by[2] != found_by[0] ||
            found_by[3] != found_by[0] || found_by[4] < 0 || found_by[5] < 0) {
            state.SkipWithError("the engine and its peers disagree");
            break;
        }
    }
    report(state, samples[0], samples[1], "raw");
    add_counters(state, "previous", samples[2]);
    state.counters["previous_over_engine_p50"] = ratio(samples[2], samples[0], 0.5);
    state.counters["previous_over_raw_p50"] = ratio(samples[2], samples[1], 0.5);
    add_counters(state, "unindexed", samples[3]);
    if (scan) {
        add_counters(state, "street_scan", samples[4]);
        add_counters(state, "poi_scan", samples[5]);
        std::vector<double> both;
        for (size_t i = 0; i < samples[4].size(); ++i) {
            both.push_back(samples[4][i] + samples[5][i]);
        }
        state.counters["engine_over_scans_p50"] = ratio(samples[0], both, 0.5);
    }
    state.counters["rows"] = static_cast<double>(rows);
    pool.close();
}

// Counts the rows of one statement on `db` with the probe's values bound by
// name (those it names), stepping through all of them; -1 on a failure.
long long count_rows(sqlite3* db, const char* sql, const std::string& match, const std::string& vector, int hitcount) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        return -1;
    }
    sqlite3_bind_text(statement, sqlite3_bind_parameter_index(statement, ":lsh"), match.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, sqlite3_bind_parameter_index(statement, ":vector"), vector.c_str(), -1,
                      SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":hitcount"), hitcount);
    long long rows = 0;
    int ret;
    while ((ret = sqlite3_step(statement)) == SQLITE_ROW) {
        ++rows;
    }
    sqlite3_finalize(statement);
    return ret == SQLITE_DONE ? rows : -1;
}

// The similarity search against the exact search over the same vectors. Per
// iteration it also runs the full-text match alone, without the similarity
// function, so that the function's own cost per scored row (a candidate with
// at least `hitcount` codes in common, whose vector is parsed and compared)
// can be told from the match's.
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
    sqlite3* db = search.native_connection();
    std::vector<boost::property_tree::ptree> requests;
    std::vector<std::string> matches;
    std::vector<long long> candidates;
    std::vector<long long> scored;
    for (size_t i = 0; i < library.probe_codes.size(); ++i) {
        std::string json =
            lumivex_bench::similarity_request(library.probe_codes[i], library.probe_vectors[i], confidence, hitcount);
        requests.push_back(quendra::drovik::base::util::convert_string_to_ptree(json));
        matches.push_back(quendra::drovik::lumivex::VectorSearchDatabase::build_match_expression(library.probe_codes[i]));
        std::string vector = quendra::drovik::lumivex::VectorSearchDatabase::build_vector_text(requests.back());
        candidates.push_back(count_rows(db, "SELECT rowid FROM lsh_code_table WHERE lsh MATCH :lsh", matches.back(),
                                        vector, hitcount));
        // A row below the hit count scores exactly 0 without its vector being read.
        scored.push_back(count_rows(db,
                                    "SELECT rowid FROM lsh_code_table WHERE lsh MATCH :lsh AND "
                                    "lshsearch(lsh_code_table, :vector, 1, :hitcount) <> 0",
                                    matches.back(), vector, hitcount));
        if (candidates.back() < 0 || scored.back() < 0) {
            state.SkipWithError("the candidates could not be counted");
            return;
        }
    }
    std::vector<double> engine_samples;
    std::vector<double> exact_samples;
    double engine_total = 0.0;
    double match_total = 0.0;
    double exact_total = 0.0;
    double candidates_total = 0.0;
    double scored_total = 0.0;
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
        long long matched =
            count_rows(db, "SELECT rowid FROM lsh_code_table WHERE lsh MATCH :lsh", matches[probe], "", hitcount);
        Clock::time_point matched_end = Clock::now();
        if (ret != 0 || matched != candidates[probe]) {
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
        engine_total += micros(middle - start);
        exact_total += micros(end - middle);
        match_total += micros(matched_end - end);
        candidates_total += static_cast<double>(candidates[probe]);
        scored_total += static_cast<double>(scored[probe]);
    }
    report(state, engine_samples, exact_samples, "exact");
    state.counters["recall_at_10"] = probes > 0 ? recall_sum / static_cast<double>(probes) : 0.0;
    state.counters["vectors"] = static_cast<double>(library.vector_fids.size());
    if (probes > 0) {
        state.counters["candidates"] = candidates_total / static_cast<double>(probes);
        state.counters["scored"] = scored_total / static_cast<double>(probes);
        state.counters["match_us"] = match_total / static_cast<double>(probes);
        state.counters["us_per_scored_row"] = scored_total > 0 ? (engine_total - match_total) / scored_total : 0.0;
        state.counters["exact_us_per_vector"] =
            exact_total / static_cast<double>(probes) / static_cast<double>(library.vector_fids.size());
    }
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
