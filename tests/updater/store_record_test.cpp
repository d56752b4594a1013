#include <climits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/store_records.h"
#include "updater/store_record.h"

namespace quendra::drovik::lumivex::test {

namespace {

struct IntegerCase {
    const char* text;
    bool ok64;
    long long value64;
    bool ok32;
};

}  // namespace

TEST(StoreRecordTest, IntegersConvertOnlyWholeDecimalTextInRange) {
    const IntegerCase cases[] = {
        {"0", true, 0, true},
        {"42", true, 42, true},
        {"-42", true, -42, true},
        {"+7", true, 7, true},
        {"  12 \n", true, 12, true},
        {"007", true, 7, true},
        {"2147483647", true, 2147483647LL, true},
        {"2147483648", true, 2147483648LL, false},
        {"-2147483648", true, -2147483648LL, true},
        {"-2147483649", true, -2147483649LL, false},
        {"5000000000", true, 5000000000LL, false},
        {"9223372036854775807", true, LLONG_MAX, false},
        {"-9223372036854775808", true, LLONG_MIN, false},
        {"9223372036854775808", false, 0, false},
        {"-9223372036854775809", false, 0, false},
        {"99999999999999999999", false, 0, false},
        {"", false, 0, false},
        {"   ", false, 0, false},
        {"-", false, 0, false},
        {"+", false, 0, false},
        {"12x", false, 0, false},
        {"x12", false, 0, false},
        {"1 2", false, 0, false},
        {"1.5", false, 0, false},
        {"1e3", false, 0, false},
        {"0x10", false, 0, false},
        {"--1", false, 0, false},
        {"true", false, 0, false},
        {"\xef\xbc\x91", false, 0, false},  // a full-width digit
    };
    for (const IntegerCase& c : cases) {
        long long value64 = -99;
        EXPECT_EQ(c.ok64, store_record::parse_int64(c.text, value64)) << '"' << c.text << '"';
        EXPECT_EQ(c.ok64 ? c.value64 : -99, value64) << '"' << c.text << '"';
        int value32 = -99;
        EXPECT_EQ(c.ok32, store_record::parse_int32(c.text, value32)) << '"' << c.text << '"';
        EXPECT_EQ(c.ok32 ? static_cast<int>(c.value64) : -99, value32) << '"' << c.text << '"';
    }
}

TEST(StoreRecordTest, BooleansTakeZeroOneTrueFalse) {
    const struct {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {
        {"true", true, true},   {"false", true, false}, {"1", true, true},       {"0", true, false},
        {" true ", true, true}, {"TRUE", false, false}, {"yes", false, false},   {"2", false, false},
        {"", false, false},     {"01", false, false},   {"truex", false, false},
    };
    for (const auto& c : cases) {
        bool value = !c.value;
        bool expected_unchanged = value;
        EXPECT_EQ(c.ok, store_record::parse_bool(c.text, value)) << '"' << c.text << '"';
        EXPECT_EQ(c.ok ? c.value : expected_unchanged, value) << '"' << c.text << '"';
    }
}

TEST(StoreRecordTest, MissingKeysDefaultAndBadPresentValuesThrowNamingTheKey) {
    Record record = json(R"({"n":"12","b":"true","s":"text","o":{"x":"1"},"bad":"12x","flag":"yes"})");
    EXPECT_EQ(12, store_record::get_int64(record, "n"));
    EXPECT_EQ(12, store_record::get_int32(record, "n"));
    EXPECT_TRUE(store_record::get_bool(record, "b"));
    EXPECT_EQ("text", store_record::get_text(record, "s"));
    EXPECT_EQ("", store_record::get_text(record, "o"));
    EXPECT_EQ(0, store_record::get_int64(record, "missing"));
    EXPECT_FALSE(store_record::get_bool(record, "missing"));
    EXPECT_EQ("", store_record::get_text(record, "missing"));

    try {
        store_record::get_int64(record, "bad");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("bad"));
    }
    EXPECT_THROW(store_record::get_bool(record, "flag"), std::runtime_error);
    // An object is no number.
    EXPECT_THROW(store_record::get_int32(record, "o"), std::runtime_error);
}

// One pass over the record must find, for every key, the very child the
// record's own lookup finds: missing keys, keys in any order, and repeated
// keys, which the lookup resolves by its key order rather than the order of
// the children.
TEST(StoreRecordTest, RecordKeysFindWhatTheLookupOfEachKeyFinds) {
    Record in_order = json(R"({"a":"1","b":"2","c":"3"})");
    Record shuffled = json(R"({"c":"3","x":"9","a":"1"})");
    Record repeated = json(R"({"b":"first","a":"1","b":"second"})");
    Record front;
    front.push_back(std::make_pair("a", Record("back")));
    front.push_front(std::make_pair("a", Record("front")));
    front.push_back(std::make_pair("c", Record("3")));
    Record empty;
    const store_record::RecordKeys keys({"a", "b", "c", "missing"});
    ASSERT_EQ(4u, keys.size());
    for (const Record* record : {&in_order, &shuffled, &repeated, &front, &empty}) {
        const boost::property_tree::ptree* found[4];
        keys.find(*record, found);
        for (const char* key : {"a", "b", "c", "missing"}) {
            size_t slot = static_cast<size_t>(key[0] == 'm' ? 3 : key[0] - 'a');
            EXPECT_EQ(store_record::find_child(*record, key), found[slot]) << key;
        }
    }
    const boost::property_tree::ptree* found[4];
    keys.find(repeated, found);
    EXPECT_EQ("1", store_record::text_value(found[0]));
    EXPECT_EQ("", store_record::text_value(found[3]));
    EXPECT_EQ(0, store_record::int64_value(found[3], "missing"));
    EXPECT_THROW(store_record::int64_value(found[1], "b"), std::runtime_error);
}

}  // namespace quendra::drovik::lumivex::test
