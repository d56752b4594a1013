// Texts the platform layer parses: URL texts, bookmark data, HTTP dates,
// names in Finder order and UTF-8 for the wide-text conversions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/darwin/foundation.h"
#include "base/platform_api_mac.h"
#include "base/util.h"

// Each parser gets the same input; where a result can be checked it must meet a rule, and the
// others need only return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace darwin = quendra::drovik::base::darwin;
    namespace platform = quendra::drovik::base::platform;
    namespace util = quendra::drovik::base::util;
    if (size > 1 << 14) {
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(data), size);

    boost::optional<darwin::Url> url = darwin::url_with_string(text);
    // An accepted text must be kept byte for byte; a refused one gives no value and passes.
    if (url && url->absolute_string != text) {
        std::abort();
    }
    bool stale = false;
    std::string error;
    darwin::url_by_resolving_bookmark_data(text, 0x600, stale, error);
    util::get_timestamp(text);

    // An odd size gives the extra byte to b: "abc" becomes "a" and "bc".
    size_t half = size / 2;
    std::string a = text.substr(0, half);
    std::string b = text.substr(half);
    int ab = darwin::localized_standard_compare(a, b);
    int ba = darwin::localized_standard_compare(b, a);
    // Swapping the arguments must negate the result exactly, and 0 is kept for identical bytes, so
    // texts differing just in case may not tie.
    if (ab != -ba || darwin::localized_standard_compare(a, a) != 0 || (ab == 0 && a != b)) {
        std::abort();
    }

    std::wstring wide = platform::utf8string_to_wstring(text);
    // Invalid UTF-8 still goes through the conversion above, but just valid text has to survive
    // the round trip.
    if (darwin::is_utf8_string(text) && platform::wstring_to_utf8string(wide) != text) {
        std::abort();
    }
    return 0;
}
