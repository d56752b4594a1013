// Writes a sample picture library through the library's own stores.
//   lumivex_sample_library --dir DATA_DIR --count N --seed S [--queries FILE]
// With --queries it also writes one query of every search type, each line of
// JSON preceded by a line "# <title>", and checks that each finds pictures.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>

#include "sample_library.h"
#include "sample_library_writer.h"
#include "search/file_search_database_pool.h"

namespace {

void usage() {
    std::fprintf(stderr, "usage: lumivex_sample_library --dir DATA_DIR --count N --seed S [--queries FILE]\n");
}

// The number of pictures the query finds, -1 when the search failed.
long long pictures_found(quendra::drovik::lumivex::FileSearchDatabasePool& pool, const lumivex_sample::SampleQuery& query) {
    std::vector<boost::property_tree::ptree> results;
    int type = 0;
    if (pool.execute_search(query.json, results, type) != 0) {
        return -1;
    }
    if (query.kind == "screenshot_count") {
        return results.empty() ? 0 : results.front().get<long long>("total_cnt", 0);
    }
    return static_cast<long long>(results.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::string queries_path;
    long long count = -1;
    long long seed = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--dir") {
            dir = value;
        } else if (option == "--count") {
            count = std::atoll(value);
        } else if (option == "--seed") {
            seed = std::atoll(value);
        } else if (option == "--queries") {
            queries_path = value;
        } else {
            usage();
            return 2;
        }
    }
    if (argc % 2 == 0 || dir.empty() || count < 1 || count > 10000000 || seed < 0 || seed > 0xFFFFFFFFLL) {
        usage();
        return 2;
    }
    if (dir.back() != '/') {
        dir += '/';
    }
    boost::system::error_code error_code;
    boost::filesystem::create_directories(dir, error_code);
    if (error_code) {
        std::fprintf(stderr, "lumivex_sample_library: cannot create %s: %s\n", dir.c_str(), error_code.message().c_str());
        return 1;
    }

    lumivex_sample::SampleLibrary library(static_cast<int>(count), static_cast<uint32_t>(seed));
    std::string error;
    if (lumivex_sample::write_sample_library(library, dir, &error) != 0) {
        std::fprintf(stderr, "lumivex_sample_library: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %lld pictures to %s\n", count, dir.c_str());
    if (queries_path.empty()) {
        return 0;
    }

    std::vector<lumivex_sample::SampleQuery> queries = library.queries();
    std::ofstream out(queries_path.c_str(), std::ios::out | std::ios::trunc);
    out << lumivex_sample::SampleLibrary::queries_text(queries);
    out.close();
    if (!out) {
        std::fprintf(stderr, "lumivex_sample_library: cannot write %s\n", queries_path.c_str());
        return 1;
    }

    quendra::drovik::lumivex::FileSearchDatabasePool pool((quendra::drovik::base::database::DatabaseKeyProvider()));
    if (pool.initialize((dir + "lumivex.db").c_str()) != 0) {
        std::fprintf(stderr, "lumivex_sample_library: the search pool did not open\n");
        return 1;
    }
    int empty = 0;
    for (const lumivex_sample::SampleQuery& query : queries) {
        long long found = pictures_found(pool, query);
        std::printf("%-16s %6lld  %s\n", query.kind.c_str(), found, query.title.c_str());
        if (found <= 0) {
            ++empty;
        }
    }
    pool.close();
    std::printf("wrote %zu queries to %s\n", queries.size(), queries_path.c_str());
    return empty == 0 ? 0 : 1;
}
