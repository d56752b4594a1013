#ifndef LUMIVEX_SEARCH_REQUEST_VALUE_H
#define LUMIVEX_SEARCH_REQUEST_VALUE_H

#include <charconv>
#include <string>
#include <system_error>
#include <type_traits>

#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>

namespace quendra {
namespace drovik {
namespace lumivex {

// The member `key` of a search request converted to T, or `fallback` when the
// member is absent. A member that does not convert throws
// boost::property_tree::ptree_bad_data: a malformed request fails rather
// than being searched with a default.
template <typename T>
T request_value(const boost::property_tree::ptree& request, const char* key, const T& fallback) {
    boost::optional<const boost::property_tree::ptree&> member =
        request.get_child_optional(boost::property_tree::ptree::path_type(key, '\0'));
    if (!member) {
        return fallback;
    }
    if constexpr (std::is_integral<T>::value && !std::is_same<T, bool>::value) {
        // A plain decimal number, the common case, without the tree's string
        // stream: the same value the stream reads. Anything else (a sign,
        // spaces, a fraction, a number out of range) goes to the tree's own
        // conversion, which decides it as ever.
        const std::string& text = member->data();
        T value = 0;
        std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
        if (read.ec == std::errc() && read.ptr == text.data() + text.size()) {
            return value;
        }
    }
    return member->get_value<T>();
}

template <typename T, typename Translator>
T request_value(const boost::property_tree::ptree& request, const char* key, const T& fallback,
                Translator translator) {
    boost::optional<const boost::property_tree::ptree&> member =
        request.get_child_optional(boost::property_tree::ptree::path_type(key, '\0'));
    return member ? member->get_value<T>(translator) : fallback;
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
