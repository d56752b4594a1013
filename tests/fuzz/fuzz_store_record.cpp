// Record values from server answers: the stores' conversions of value text
// (checked against strtoll) and the vector text of any JSON subtree.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/util.h"
#include "updater/store_record.h"
#include "updater/vector_diff/vectordiff_database.h"

namespace {

namespace store_record = quendra::drovik::lumivex::store_record;

// A fixed set of six characters, so the reference does not depend on the locale as isspace() does.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The same rule by other means: trimmed, an optional sign, digits, in range.
bool reference_int64(const std::string& text, long long& out) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_space(text[begin])) {
        ++begin;
    }
    while (end > begin && is_space(text[end - 1])) {
        --end;
    }
    std::string word = text.substr(begin, end - begin);
    // Index of the first digit. An empty word (0 == 0) and a lone sign (1 == 1) are refused by the
    // size test, and "+-5" by the search from index 1.
    size_t digits = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
    if (digits == word.size() || word.find_first_not_of("0123456789", digits) != std::string::npos) {
        return false;
    }
    // strtoll leaves errno alone on success, so it is cleared first; "9223372036854775808" sets
    // ERANGE and is refused.
    errno = 0;
    out = std::strtoll(word.c_str(), nullptr, 10);
    return errno == 0;
}

void check_text(const std::string& text) {
    long long expected = 0;
    bool expected_ok = reference_int64(text, expected);
    long long value = 0;
    // The value is compared just when the reference accepts the text.
    if (store_record::parse_int64(text, value) != expected_ok || (expected_ok && value != expected)) {
        std::abort();
    }
    int value32 = 0;
    // 2147483648 must pass as 64-bit and be refused as 32-bit.
    bool fits = expected_ok && expected >= INT_MIN && expected <= INT_MAX;
    if (store_record::parse_int32(text, value32) != fits || (fits && value32 != expected)) {
        std::abort();
    }
    bool flag = false;
    // Run for crashes alone; neither its result nor the flag is checked.
    store_record::parse_bool(text, flag);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // The raw input is checked before the JSON step, so text that is no JSON still tests the
    // conversions.
    check_text(text);

    boost::property_tree::ptree record;
    if (!quendra::drovik::base::util::convert_string_to_ptree(text, record)) {
        return 0;
    }
    for (const auto& child : record) {
        check_text(child.second.data());
        // An exception derived from std::exception is an allowed outcome. The two calls have
        // separate try blocks, so a throw from the first does not skip the second.
        try {
            store_record::get_int64(record, child.first.c_str());
        } catch (const std::exception&) {
        }
        try {
            quendra::drovik::lumivex::VectorDiffDatabase::vector_text(&child.second);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
