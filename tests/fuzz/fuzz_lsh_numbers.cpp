// Vector texts (stored rows and search queries) through the number parser of
// "lshsearch" and its score: nothing is read past the text nor written past
// the array, and equal inputs score exactly 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fts5_ext/fts5_lshsearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace database = quendra::drovik::base::database;
    if (size == 0) {
        return 0;
    }
    int capacity = data[0] % 32;
    std::vector<char> text(data + 1, data + size);
    int len = static_cast<int>(text.size());
    // Exactly `capacity` places, so that a write past them is caught.
    std::vector<double> first(static_cast<size_t>(capacity));
    std::vector<double> second(static_cast<size_t>(capacity));
    int n = database::getNumberFromString(text.data(), len, first.data(), capacity);
    int m = database::getNumberFromString(text.data(), len, second.data(), capacity);
    if (n < -1 || n > capacity || n != m) {
        std::abort();
    }
    double score = database::calCos(first.data(), n, second.data(), m);
    bool all_finite = true;
    for (int i = 0; i < n; ++i) {
        double d = first[static_cast<size_t>(i)] - first[static_cast<size_t>(i)];
        all_finite = all_finite && d == 0.0;
    }
    if (n > 0 && all_finite && score != 1.0) {
        std::abort();
    }
    if (n <= 0 && score != 0.0) {
        std::abort();
    }
    return 0;
}
