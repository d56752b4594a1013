#ifndef LUMIVEX_BENCH_SUPPORT_SEARCH_BENCH_LIBRARY_H
#define LUMIVEX_BENCH_SUPPORT_SEARCH_BENCH_LIBRARY_H

#include <string>
#include <vector>

#include "sample_library.h"

namespace lumivex_bench {

// A generated library of `count` pictures, written once and reused by later
// runs: under $LUMIVEX_BENCH_DATA, else build/bench-data/.
struct BenchLibrary {
    int count = 0;
    std::string dir;  // ends with '/'
    // lumivex.db as the previous version of the stores left it: the same
    // file without the relation indexes.
    std::string previous_main;
    std::vector<lumivex_sample::SampleQuery> queries;
    // Every stored vector as read back from picvector.db, with its id.
    std::vector<long long> vector_fids;
    std::vector<float> vectors;  // vector_fids.size() * kDimension
    // Stored pictures whose vector and codes serve as similarity probes.
    std::vector<std::string> probe_codes;
    std::vector<std::vector<float>> probe_vectors;
};

// Aborts the program with a message when the library cannot be made.
const BenchLibrary& bench_library(int count);

// The street word of the "street" query, which the generator does not make:
// a leading-% match over every picture's street and every place of interest.
extern const char kStreetWord[];

// The query of the kind, or an empty one.
lumivex_sample::SampleQuery query_of(const BenchLibrary& library, const std::string& kind);

// A similarity request for a probe, as the client would send it.
std::string similarity_request(const std::string& codes, const std::vector<float>& vector, double confidence,
                               int hitcount);

// Latency samples in microseconds.
double percentile(std::vector<double> samples, double fraction);

}  // namespace lumivex_bench

#endif
