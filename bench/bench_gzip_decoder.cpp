// Gzip decoding of response bodies: the component's decoder against zlib's own
// inflate (gzip wrapper) on the same bodies, each decoding into a buffer that
// doubles as it fills. Throughput counts decoded bytes.
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/http/gzip_decoder.h"
#include "base/seams_for_testing.h"

namespace {

namespace http = quendra::drovik::base::http;
namespace seams = quendra::drovik::base::seams;

// JSON as the picture diff answers it, about 170 bytes a record.
std::string json_page(size_t size, uint32_t seed) {
    // A fixed seed makes the page repeat from run to run, so timings of separate runs compare the
    // same bytes.
    std::mt19937 random(seed);
    std::string out = "{\"errno\":0,\"has_more\":1,\"cursor\":\"c2VlZA==\",\"list\":[";
    while (out.size() < size) {
        out += "{\"fs_id\":" + std::to_string(100000000 + random() % 900000000) + ",\"path\":\"/photos/" +
               std::to_string(2010 + random() % 14) + "/IMG_" + std::to_string(random() % 10000) +
               ".JPG\",\"size\":" + std::to_string(random() % 9000000) + ",\"date_taken\":" +
               std::to_string(1300000000 + random() % 400000000) + ",\"category\":3,\"md5\":\"" +
               std::to_string(random()) + std::to_string(random()) + "\"},";
    }
    // The loop stops at or past the size, and the cut leaves room for the two closing characters:
    // 8192 asked for gives 8190 kept plus 2. The cut can fall inside a record, so the page has the
    // texture of JSON but need not parse.
    out.resize(size - 2);
    out += "]}";
    return out;
}

std::string random_bytes(size_t size, uint32_t seed) {
    seams::seed_random_for_testing(seed);
    // Random bytes give deflate almost nothing to shorten, so this body shows the cost of decoding
    // close to a plain copy.
    std::string out(size, '\0');
    seams::random_bytes(reinterpret_cast<unsigned char*>(&out[0]), size);
    return out;
}

std::string gzip(const std::string& data, int level) {
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    // 15 asks for a 32 KiB window, and adding 16 makes zlib write a gzip header and trailer
    // instead of its own wrapper.
    deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The buffer starts at the worst-case size, so a single deflate call with Z_FINISH can take
    // the whole input; total_out then trims it.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

struct Body {
    std::string plain;
    std::string encoded;
};

const Body& body(int kind) {
    // Built on the first call and kept, so both benchmarks decode the same bytes and the
    // compression stays outside their timed loops.
    static const std::vector<Body> bodies = [] {
        std::vector<Body> made;
        for (const std::string& plain :
             {json_page(8 << 10, 1), json_page(64 << 10, 2), json_page(10 << 20, 3), random_bytes(10 << 20, 4)}) {
            made.push_back(Body{plain, gzip(plain, 6)});
        }
        return made;
    }();
    return bodies[static_cast<size_t>(kind)];
}

// Indexed by the same number as the list in body(), so the two must keep the same order.
const char* kBodyNames[] = {"json 8 KiB", "json 64 KiB", "json 10 MiB", "random 10 MiB"};

void BM_Decoder(benchmark::State& state) {
    const Body& b = body(static_cast<int>(state.range(0)));
    state.SetLabel(kBodyNames[state.range(0)]);
    for (auto _ : state) {
        http::CGZIP2AT<1024> decoder(b.encoded.data(), b.encoded.size());
        // The length check runs in each iteration; it compares sizes, not contents.
        if (decoder.Init() != 0 || decoder.output_length() != b.plain.size()) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(decoder.output());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.plain.size()));
    state.counters["encoded_bytes"] = static_cast<double>(b.encoded.size());
}

// zlib's inflate with its own gzip handling (header, CRC and length checks).
void BM_ZlibInflate(benchmark::State& state) {
    const Body& b = body(static_cast<int>(state.range(0)));
    state.SetLabel(kBodyNames[state.range(0)]);
    for (auto _ : state) {
        z_stream stream;
        std::memset(&stream, 0, sizeof(stream));
        inflateInit2(&stream, 15 + 16);
        // Starting from 1024 bytes, a 10 MiB body takes 14 doublings, to 16 MiB; the reallocations
        // are part of what is timed.
        size_t capacity = 1024, length = 0;
        char* out = static_cast<char*>(std::malloc(capacity));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.encoded.data()));
        stream.avail_in = static_cast<uInt>(b.encoded.size());
        int rc = Z_OK;
        // Z_OK means more input or output is pending. The end of the stream and every error leave
        // the loop, and the check below tells them apart.
        while (rc == Z_OK) {
            if (length == capacity) {
                capacity *= 2;
                out = static_cast<char*>(std::realloc(out, capacity));
            }
            // Set again in each round because realloc may have moved the block.
            stream.next_out = reinterpret_cast<Bytef*>(out + length);
            stream.avail_out = static_cast<uInt>(capacity - length);
            rc = inflate(&stream, Z_NO_FLUSH);
            length = capacity - stream.avail_out;
        }
        inflateEnd(&stream);
        if (rc != Z_STREAM_END || length != b.plain.size()) {
            std::free(out);
            state.SkipWithError("inflate failed");
            break;
        }
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.plain.size()));
    state.counters["encoded_bytes"] = static_cast<double>(b.encoded.size());
}

}  // namespace

// The range includes both ends, so the arguments are 0 to 3, one for each entry of kBodyNames.
BENCHMARK(BM_Decoder)->DenseRange(0, 3);
BENCHMARK(BM_ZlibInflate)->DenseRange(0, 3);

BENCHMARK_MAIN();
