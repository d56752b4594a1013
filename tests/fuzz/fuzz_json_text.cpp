// JSON text from outside (server answers, search queries, login state) read
// into a property tree and written back, and percent-decoding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace util = quendra::drovik::base::util;
    std::string text(reinterpret_cast<const char*>(data), size);
    boost::property_tree::ptree tree;
    if (util::convert_string_to_ptree(text, tree)) {
        std::string written = util::convert_ptree_to_string(tree);
        if (!written.empty()) {
            boost::property_tree::ptree again;
            util::convert_string_to_ptree(written, again);
        }
    }
    util::url_decode(text);
    util::url_encode(text);
    util::split_string(text, '#');
    return 0;
}
