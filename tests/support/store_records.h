#ifndef LUMIVEX_TESTS_SUPPORT_STORE_RECORDS_H
#define LUMIVEX_TESTS_SUPPORT_STORE_RECORDS_H

#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

namespace quendra::drovik::lumivex::test {

typedef boost::property_tree::ptree Record;

// A record from JSON text (fails the test when the text does not parse).
Record json(const std::string& text);
std::vector<Record> records(const std::vector<std::string>& texts);

// One entry of an update tree: {"delete": ..., "filemeta": record}.
Record change(bool remove, const Record& record);
// An update tree of details entries, as the diff results carry them.
Record update_tree(const std::vector<Record>& entries);

// A picture record with all 40 written keys, each value distinct and made
// from `fid`; 64-bit values go beyond 32 bits.
Record full_picture_record(long long fid);

// A vector record the way the vector diff delivers it.
Record vector_record(long long fid, const std::string& lsh, const std::vector<std::string>& numbers);

}  // namespace quendra::drovik::lumivex::test

#endif
