/*
 * Checks that request_value reads numbers just as the property tree's own conversion does,
 * refusals included. Each text passes through both helpers as int and as long long, and a
 * ptree_bad_data exception becomes none, so a refusal equals only another refusal.
 */
#include <string>

#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "search/request_value.h"

namespace quendra::drovik::lumivex::test {

using boost::property_tree::ptree;

namespace {

// The tree's own conversion, which the shortcut for plain numbers must agree
// with: the value, or none where it throws.
template <typename T>
boost::optional<T> by_the_tree(const std::string& text) {
    ptree member(text);
    try {
        return member.get_value<T>();
    } catch (const boost::property_tree::ptree_bad_data&) {
        return boost::none;
    }
}

template <typename T>
boost::optional<T> by_request_value(const std::string& text) {
    ptree request;
    request.put_child(ptree::path_type("n", '\0'), ptree(text));
    try {
        // The default of -7 is not among the texts, so a present member mistaken for an absent one
        // would show.
        return request_value<T>(request, "n", T(-7));
    } catch (const boost::property_tree::ptree_bad_data&) {
        return boost::none;
    }
}

}  // namespace

TEST(RequestValue, NumbersReadAsTheTreeReadsThem) {
    // The long numbers sit on and just past the limits of int and long long: 2147483648 is refused
    // as int but read as long long.
    const char* const texts[] = {
        "0", "7", "-1", "+5", "007", " 12", "12 ", "1.5", "1e3", "0x10", "", "-", "--1", "12abc", "true",
        "2147483647", "2147483648", "-2147483648", "-2147483649",
        "9223372036854775807", "9223372036854775808", "-9223372036854775808",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(by_the_tree<int>(text), by_request_value<int>(text));
        EXPECT_EQ(by_the_tree<long long>(text), by_request_value<long long>(text));
    }
    // The explicit length keeps the NUL in the string; from a plain literal it would end after the
    // 1.
    const std::string with_nul("1\0", 2);
    EXPECT_EQ(by_the_tree<int>(with_nul), by_request_value<int>(with_nul));
    EXPECT_FALSE(by_request_value<int>("2147483648"));
    EXPECT_EQ(-2147483648LL, *by_request_value<int>("-2147483648"));

    ptree empty;
    // An absent member gives the default without throwing.
    EXPECT_EQ(-7, request_value<int>(empty, "n", -7));
}

}  // namespace quendra::drovik::lumivex::test
