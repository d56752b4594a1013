#ifndef LUMIVEX_UPDATER_DIFF_RESULT_TREE_H
#define LUMIVEX_UPDATER_DIFF_RESULT_TREE_H

// The shapes the diff processors hand to their owner: one flat record per
// accepted server item, a details entry around each, and the result tree
// around them. The stores read the records by the same keys
// (updater/store_record.h), so every typed value is written as the stores
// read it: integers in decimal, booleans "true" or "false".
//
// Result tree, keys in this order ("sub_chunked" only in a partial result or
// the final failure of a framed transfer, "diffsourcetype" only from the
// picture diff, "reset" not from the tag list, "start_index" only from a tag
// list page with more to come):
//   "sub_chunked" "data" "diffsourcetype" "hasmore" "reset" "cursor"
//   "start_index" "http_engine_date"
// "data" holds one child "details" per accepted item, in list order:
//   {"delete": bool, "filemeta": record}

#include <cstddef>
#include <string>

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>

namespace quendra {
namespace drovik {
namespace filelist {

typedef boost::property_tree::ptree ptree;

// ---- Values of a server item ---------------------------------------------------
// A typed value converts only as a whole: integers an optional sign and
// decimal digits within the type's range (surrounding white space allowed),
// booleans "0", "1", "true" or "false". A text value is the node's own text,
// empty for an object or an array. A required value that is absent, or any
// present value that does not convert, throws std::runtime_error naming the
// key. The optional readers leave `out` alone when the key is absent.
namespace item_value {
long long required_int64(const ptree& item, const char* key);
int required_int32(const ptree& item, const char* key);
const std::string& required_text(const ptree& item, const char* key);
bool optional_int64(const ptree& item, const char* key, long long& out);
bool optional_int32(const ptree& item, const char* key, int& out);
bool optional_bool(const ptree& item, const char* key, bool& out);
bool optional_text(const ptree& item, const char* key, std::string& out);
// The leading decimal number of a text, the way the date parts are sent
// ("2021-" is 2021): white space, a sign, digits up to the first other
// character. False when no digit follows or the number leaves 32 bits.
bool leading_int32(const std::string& text, int& out);
}  // namespace item_value

// ---- Records -------------------------------------------------------------------
// Each reads every source value first and only then writes the record, so a
// throw leaves the record empty; the caller skips that item.

// Picture file record: 29 keys, "fid" to "poi_tree". Requires "fs_id",
// "category", "isdelete", "year", "month", "day" and "path" or "parent_path".
void make_picture_record(const ptree& item, ptree& record);
// Tag and person record: 10 keys, "tag_id" to "face_count"; nothing required.
void make_tag_record(const ptree& item, ptree& record);
// Vector record: "fid", "lsh", "ctime", "vector"; requires "fs_id".
void make_vector_record(const ptree& item, ptree& record);
// The same record with the item's "vector" moved into it, not copied: a
// vector of 512 numbers is 512 nodes, and copying them cost more than reading
// the answer. For an item that is dropped once converted.
void take_vector_record(ptree& item, ptree& record);

typedef void (*RecordMaker)(const ptree& item, ptree& record);
typedef void (*RecordTaker)(ptree& item, ptree& record);

// The conversion of one list child as the processors' parse_ptree_to_filemeta
// answers it: 0 accepted, 1 skipped, logged at error level as
// "<source> parse json error,msg:<why>".
int convert_item(const char* source, RecordMaker make, const ptree& item, ptree& record);
int convert_item(const char* source, RecordTaker take, ptree& item, ptree& record);

// ---- Result trees ---------------------------------------------------------------
void put_text(ptree& tree, const char* key, const std::string& value);
void put_bool(ptree& tree, const char* key, bool value);
void put_int(ptree& tree, const char* key, long long value);

// The "data" subtree of a list: a details entry for every child that
// `convert` accepts (answers 0 for), in order, counted in *accepted. With
// delete_from_item, "delete" is the child's "isdelete" read as an integer
// (true when not 0), otherwise false. A converter may take from a child what
// its record keeps: the list is the answer's, dropped once converted.
typedef boost::function<int(ptree& item, ptree& record)> ItemConverter;
ptree make_data_tree(ptree& list, const ItemConverter& convert, bool delete_from_item, size_t* accepted);

}  // namespace filelist
}  // namespace drovik
}  // namespace quendra

#endif
