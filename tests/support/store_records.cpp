/*
 * Builds the property trees that tests hand to the stores. Records come from JSON text or are put
 * together in code; change() pairs one with its delete flag, and update_tree() strings such
 * entries into an update. The code-built values are stored as text, and records are copied into
 * their parents, so a caller may go on changing the one it passed in.
 */
#include "support/store_records.h"

#include <gtest/gtest.h>

#include "base/util.h"

namespace quendra::drovik::lumivex::test {

Record json(const std::string& text) {
    Record out;
    std::string error;
    // EXPECT does not end the test, so after a parse error the caller still gets whatever tree
    // `out` holds.
    EXPECT_TRUE(base::util::convert_string_to_ptree(text, out, &error)) << text << ": " << error;
    return out;
}

std::vector<Record> records(const std::vector<std::string>& texts) {
    std::vector<Record> out;
    for (const std::string& text : texts) {
        out.push_back(json(text));
    }
    return out;
}

Record change(bool remove, const Record& record) {
    Record entry;
    entry.put("delete", remove ? "true" : "false");
    entry.add_child("filemeta", record);
    return entry;
}

Record update_tree(const std::vector<Record>& entries) {
    Record tree;
    for (const Record& entry : entries) {
        // push_back keeps children with equal keys side by side and in order. With put_child each
        // entry would replace the one before, and two changes would end up as one.
        tree.push_back(std::make_pair("details", entry));
    }
    return tree;
}

Record full_picture_record(long long fid) {
    std::string n = std::to_string(fid);
    Record record;
    record.put("fid", n);
    record.put("file_category", "3");
    record.put("deleted", "true");
    record.put("year", "2031");
    record.put("month", "12");
    record.put("day", "31");
    record.put("action_type", "4");
    record.put("duration", "-7");
    record.put("country", "Land " + n);
    record.put("province", "Prov'ince");
    record.put("district", "Dis\"trict");
    // The literal is split because a hex escape takes in every hex digit that follows: in one
    // piece, the final 'e' would become part of \x9f.
    record.put("street",
               "Stra\xc3\x9f"
               "e");
    record.put("district_addr", "d-addr");
    record.put("full_addr", "full addr");
    record.put("latitude", "31.2304");
    record.put("longitude", "-121.4737");
    record.put("date_taken", std::to_string(5000000000LL + fid));
    record.put("ctime", "6000000001");
    record.put("ctime_yearmonthday", "20311231");
    record.put("mtime", "6000000002");
    record.put("resolution", "4032*3024");
    record.put("orientation", "6");
    record.put("server_path", "/photos/" + n + ".jpg");
    record.put("file_name", n + ".jpg");
    record.put("file_md5", "0123456789abcdef");
    record.put("file_size", "7000000003");
    record.put("year_month", "203112");
    record.put("year_month_day", "20311231");
    record.put("tags", "2");
    record.put("faceinfo", "{face}");
    record.put("city", "City " + n);
    record.put("from_file_diff", "1");
    record.put("show_in_album_service", "false");
    record.put("local_ctime", "6000000004");
    record.put("local_mtime", "6000000005");
    record.put("image_ctime", "-6000000006");
    record.put("display_time", "6000000007");
    record.put("similarity_group_id", "group-" + n);
    record.put("is_collected", "0");
    record.put("has_vector", "true");
    return record;
}

Record vector_record(long long fid, const std::string& lsh, const std::vector<std::string>& numbers) {
    Record record;
    record.put("fid", std::to_string(fid));
    record.put("lsh", lsh);
    record.put("ctime", "1700000000");
    Record vector;
    for (const std::string& number : numbers) {
        Record element;
        element.put_value(number);
        // Children with empty keys are how a property tree holds a JSON array: the numbers "1" and
        // "2" stand for "vector": ["1", "2"].
        vector.push_back(std::make_pair(std::string(), element));
    }
    record.add_child("vector", vector);
    return record;
}

}  // namespace quendra::drovik::lumivex::test
