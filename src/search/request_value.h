#ifndef LUMIVEX_SEARCH_REQUEST_VALUE_H
#define LUMIVEX_SEARCH_REQUEST_VALUE_H

#include <string>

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
    return member ? member->get_value<T>() : fallback;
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
