/*
 * Converts the items of a server list into flat records and wraps the accepted ones in a "data"
 * tree. The item_value readers either deliver a typed value or throw, the record makers read
 * through them and write with the put functions, and convert_item turns a throw into a skipped
 * item. make_data_tree drives this for a whole list through the converter it is given. The only
 * state kept between calls is the constant table of picture keys.
 */
#include "updater/diff_result_tree.h"

#include <climits>
#include <exception>
#include <stdexcept>

#include "base/log.h"
#include "updater/store_record.h"

namespace quendra {
namespace drovik {
namespace filelist {

namespace store_record = lumivex::store_record;

namespace item_value {

namespace {

// The text of this error and the next one reaches the log through convert_with, so the key in it
// is what tells which field spoiled an item.
[[noreturn]] void throw_missing(const char* key) { throw std::runtime_error(std::string("No such node (") + key + ")"); }

[[noreturn]] void throw_bad_value(const char* key) {
    throw std::runtime_error(std::string("conversion of data to type failed: ") + key);
}

// Turns the null of an absent key into a throw, so the required readers can use the node without a
// check of their own. The reference points into the item and is good only as long as the item is.
const ptree& required_child(const ptree* child, const char* key) {
    if (child == nullptr) {
        throw_missing(key);
    }
    return *child;
}

long long int64_of(const ptree& node, const char* key) {
    long long value = 0;
    if (!store_record::parse_int64(node.data(), value)) {
        throw_bad_value(key);
    }
    return value;
}

int int32_of(const ptree& node, const char* key) {
    int value = 0;
    if (!store_record::parse_int32(node.data(), value)) {
        throw_bad_value(key);
    }
    return value;
}

// The readers of a child already found (null when the key is absent).
long long required_int64(const ptree* child, const char* key) { return int64_of(required_child(child, key), key); }

int required_int32(const ptree* child, const char* key) { return int32_of(required_child(child, key), key); }

const std::string& required_text(const ptree* child, const char* key) { return required_child(child, key).data(); }

// False means only that the key is absent; a present value that does not convert throws instead.
// The output is assigned after the conversion has succeeded, so a throw leaves the caller's
// default in place.
bool optional_int64(const ptree* child, const char* key, long long& out) {
    if (child == nullptr) {
        return false;
    }
    out = int64_of(*child, key);
    return true;
}

bool optional_int32(const ptree* child, const char* key, int& out) {
    if (child == nullptr) {
        return false;
    }
    out = int32_of(*child, key);
    return true;
}

bool optional_bool(const ptree* child, const char* key, bool& out) {
    if (child == nullptr) {
        return false;
    }
    if (!store_record::parse_bool(child->data(), out)) {
        throw_bad_value(key);
    }
    return true;
}

// Takes no key, unlike its siblings, because a node's text needs no conversion and there is no
// failure to name.
bool optional_text(const ptree* child, std::string& out) {
    if (child == nullptr) {
        return false;
    }
    out = child->data();
    return true;
}

}  // namespace

// The public readers look the key up and pass the pointer on, which selects the overloads above
// that take a found child. Callers that already hold the child, as the picture reader does, use
// those directly and skip the search.
long long required_int64(const ptree& item, const char* key) {
    return required_int64(store_record::find_child(item, key), key);
}

int required_int32(const ptree& item, const char* key) {
    return required_int32(store_record::find_child(item, key), key);
}

const std::string& required_text(const ptree& item, const char* key) {
    return required_text(store_record::find_child(item, key), key);
}

bool optional_int64(const ptree& item, const char* key, long long& out) {
    return optional_int64(store_record::find_child(item, key), key, out);
}

bool optional_int32(const ptree& item, const char* key, int& out) {
    return optional_int32(store_record::find_child(item, key), key, out);
}

bool optional_bool(const ptree& item, const char* key, bool& out) {
    return optional_bool(store_record::find_child(item, key), key, out);
}

bool optional_text(const ptree& item, const char* key, std::string& out) {
    return optional_text(store_record::find_child(item, key), out);
}

// For " -07x" the space is skipped, the sign noted, 0 and 7 give 7, the x ends the number and the
// result is -7. On failure the output is left as it was.
bool leading_int32(const std::string& text, int& out) {
    size_t pos = 0;
    // The range from tab to carriage return covers the control characters that count as white
    // space, without depending on the locale.
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const size_t first_digit = pos;
    long long value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + (text[pos] - '0');
        // One more than INT_MAX is let through because the sign is applied later: "-2147483648"
        // has to pass. Checking after each digit also keeps the next multiplication far inside the
        // range of long long.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            return false;
        }
    }
    // Empty text, a lone sign and text such as "abc" end here.
    if (pos == first_digit) {
        return false;
    }
    value = negative ? -value : value;
    // Catches the one value the loop lets through too generously: 2147483648 without a minus sign.
    if (value > INT_MAX || value < INT_MIN) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

}  // namespace item_value

namespace {

using namespace item_value;

// A property tree has no move: a child is added empty and filled in place,
// so that a page's records are built once and never copied.
ptree& put_empty(ptree& tree, const char* key) { return tree.push_back(ptree::value_type(key, ptree()))->second; }

// Copies the whole subtree, which is needed where the source item is const and cannot give its
// children away.
void put_subtree(ptree& tree, const char* key, const ptree& value) { put_empty(tree, key) = value; }

// The keys a picture item is read by, found in one pass over the item.
enum PictureKey {
    // The order must match the strings in picture_keys one for one, since each enumerator indexes
    // the slot its key is found in: kMd5 is 2 and "md5" is the third string. A key added to only
    // one of the lists shifts the slots after it. kPictureKeyCount stays last, because it sizes
    // the array of found children.
    kPath, kParentPath, kMd5, kFsId, kCategory, kIsDelete, kLocalMtime, kLocalCtime, kDateTaken, kMtime, kCtime,
    kSize, kYear, kMonth, kDay, kFromType, kCountry, kProvince, kCity, kDistrict, kStreet, kOrientation,
    kLatitude, kLongitude, kResolution, kFaceInfo, kServerFilename, kTags, kPoi, kPictureKeyCount
};

const store_record::RecordKeys& picture_keys() {
    // Built on the first call and only read afterwards, so all items share one table.
    static const store_record::RecordKeys keys({"path", "parent_path", "md5", "fs_id", "category", "isdelete",
                                                "local_mtime", "local_ctime", "date_taken", "mtime", "ctime",
                                                "size", "year", "month", "day", "from_type", "country", "province",
                                                "city", "district", "street", "orientation", "latitude",
                                                "longitude", "resolution", "face_info", "server_filename", "tags",
                                                "poi"});
    return keys;
}

}  // namespace

// Appends and never replaces: writing a key twice leaves two children of that name. The record
// makers therefore expect an empty record.
void put_text(ptree& tree, const char* key, const std::string& value) { put_empty(tree, key).data() = value; }

void put_bool(ptree& tree, const char* key, bool value) { put_text(tree, key, value ? "true" : "false"); }

void put_int(ptree& tree, const char* key, long long value) { put_text(tree, key, std::to_string(value)); }

void make_picture_record(const ptree& item, ptree& record) {
    const ptree* found[kPictureKeyCount];
    // Each slot now points into item, or is null for an absent key; nothing is copied until a
    // reader takes the value.
    picture_keys().find(item, found);
    std::string server_path;
    // "parent_path" is required only when "path" is absent. A "path" that is present but empty
    // still wins and gives an empty server path.
    if (!optional_text(found[kPath], server_path)) {
        server_path = required_text(found[kParentPath], "parent_path");
    }
    std::string md5;
    optional_text(found[kMd5], md5);
    const long long fid = required_int64(found[kFsId], "fs_id");
    const int category = required_int32(found[kCategory], "category");
    // The flag is sent as an integer, so 2 also counts as deleted, while the text "true" does not
    // convert and skips the item.
    const bool deleted = required_int32(found[kIsDelete], "isdelete") != 0;
    long long local_mtime = 0;
    long long local_ctime = 0;
    long long date_taken = 0;
    long long mtime = 0;
    long long ctime = 0;
    long long size = 0;
    optional_int64(found[kLocalMtime], "local_mtime", local_mtime);
    optional_int64(found[kLocalCtime], "local_ctime", local_ctime);
    optional_int64(found[kDateTaken], "date_taken", date_taken);
    optional_int64(found[kMtime], "mtime", mtime);
    optional_int64(found[kCtime], "ctime", ctime);
    optional_int64(found[kSize], "size", size);
    // The three date keys must be present, but their text need not be a number: a missing "year"
    // skips the item, whereas a "year" of "abc" keeps it with the date at 0.
    std::string date_texts[4] = {required_text(found[kYear], "year"), required_text(found[kMonth], "month"),
                                 required_text(found[kDay], "day"), std::string()};
    // Optional, unlike the date keys; when absent the text stays empty and "action_type" becomes
    // 0.
    optional_text(found[kFromType], date_texts[3]);
    std::string country, province, city, district, street, orientation, latitude, longitude, resolution,
        face_info, file_name;
    optional_text(found[kCountry], country);
    optional_text(found[kProvince], province);
    optional_text(found[kCity], city);
    optional_text(found[kDistrict], district);
    optional_text(found[kStreet], street);
    optional_text(found[kOrientation], orientation);
    optional_text(found[kLatitude], latitude);
    optional_text(found[kLongitude], longitude);
    optional_text(found[kResolution], resolution);
    optional_text(found[kFaceInfo], face_info);
    optional_text(found[kServerFilename], file_name);
    const ptree* tags = found[kTags];
    const ptree* poi = found[kPoi];

    // Year, month, day and the action convert in turn; the first that holds
    // no number leaves itself and the rest at 0, and the item still counts.
    int date_parts[4] = {0, 0, 0, 0};
    // For "2021-", "x", "5" and "3" the parts become 2021, 0, 0 and 0: the 5 and the 3 are not
    // tried once "x" has failed.
    for (int i = 0; i < 4; ++i) {
        if (!leading_int32(date_texts[i], date_parts[i])) {
            break;
        }
    }

    // All values are converted by now, so no bad input can stop the writing halfway. A new field
    // that can throw belongs above this line.
    put_int(record, "fid", fid);
    put_int(record, "file_category", category);
    put_bool(record, "deleted", deleted);
    put_int(record, "year", date_parts[0]);
    put_int(record, "month", date_parts[1]);
    put_int(record, "day", date_parts[2]);
    put_int(record, "action_type", date_parts[3]);
    // No item key feeds this one; the record just carries a constant 0.
    put_int(record, "duration", 0);
    put_text(record, "country", country);
    put_text(record, "province", province);
    put_text(record, "district", district);
    put_text(record, "street", street);
    put_text(record, "latitude", latitude);
    put_text(record, "longitude", longitude);
    put_int(record, "date_taken", date_taken);
    put_int(record, "ctime", ctime);
    put_int(record, "mtime", mtime);
    put_text(record, "resolution", resolution);
    put_text(record, "orientation", orientation);
    put_text(record, "server_path", server_path);
    put_text(record, "file_name", file_name);
    put_text(record, "file_md5", md5);
    put_int(record, "file_size", size);
    put_text(record, "faceinfo", face_info);
    put_text(record, "city", city);
    put_int(record, "local_ctime", local_ctime);
    put_int(record, "local_mtime", local_mtime);
    // An absent source still gives an empty child, so both subtree keys exist in every picture
    // record.
    put_subtree(record, "tags_tree", tags != nullptr ? *tags : ptree());
    put_subtree(record, "poi_tree", poi != nullptr ? *poi : ptree());
}

void make_tag_record(const ptree& item, ptree& record) {
    std::string name;
    optional_text(item, "tag_name", name);
    // These defaults are what the record shows for absent keys, as no field of a tag item is
    // required.
    long long tag_id = 0;
    int type = 0;
    bool visible = false;
    long long cover_fid = 0;
    optional_int64(item, "tag_id", tag_id);
    optional_int32(item, "type", type);
    optional_bool(item, "is_show", visible);
    // A "cover_fid" that does not convert skips the item even beside a good
    // "cover_fs_id", which wins when both are there.
    optional_int64(item, "cover_fid", cover_fid);
    optional_int64(item, "cover_fs_id", cover_fid);
    std::string user_uk, phone, relation;
    optional_text(item, "uk", user_uk);
    optional_text(item, "phone", phone);
    optional_text(item, "relation", relation);
    int face_count = 0;
    optional_int32(item, "count", face_count);

    put_int(record, "tag_id", tag_id);
    put_int(record, "type", type);
    put_text(record, "name", name);
    put_bool(record, "visible", visible);
    put_int(record, "cover_fid", cover_fid);
    put_text(record, "user_uk", user_uk);
    put_text(record, "phone_num", phone);
    put_text(record, "relation_ship", relation);
    // The same number as "cover_fid" above: with a "cover_fid" of 5 and a "cover_fs_id" of 9 in
    // the item, both keys hold 9.
    put_int(record, "avatar_fid", cover_fid);
    put_int(record, "face_count", face_count);
}

namespace {

// A vector record but its vector, which goes into the empty subtree returned.
ptree& put_vector_record(const ptree& item, ptree& record) {
    const long long fid = required_int64(item, "fs_id");
    std::string lsh;
    optional_text(item, "lshcode", lsh);
    long long mtime = 0;
    optional_int64(item, "mtime", mtime);

    put_int(record, "fid", fid);
    put_text(record, "lsh", lsh);
    // The value comes from the item's "mtime", and is 0 when that is absent; an item's own "ctime"
    // is not read here.
    put_int(record, "ctime", mtime);
    // The subtree is added last, after every read that can throw, and the caller fills it through
    // this reference.
    return record.push_back(ptree::value_type("vector", ptree()))->second;
}

// Item is deduced as const ptree for a maker and as plain ptree for a taker, so one body serves
// both and a maker still cannot change its item.
template <typename Item, typename Make>
int convert_with(const char* source, Make make, Item& item, ptree& record) {
    try {
        make(item, record);
        return 0;
    } catch (const std::exception& e) {
        // A rejected item must not leave keys behind, whatever the maker had written before it
        // threw.
        record.clear();
        internal_log(LOG_CLASS_ERROR, "%s parse json error,msg:%s", source, e.what());
        return 1;
    }
}

}  // namespace

void make_vector_record(const ptree& item, ptree& record) {
    ptree& vector = put_vector_record(item, record);
    const ptree* from = store_record::find_child(item, "vector");
    // An item without "vector" is still accepted, and its record keeps the empty subtree.
    if (from != nullptr) {
        vector = *from;
    }
}

void take_vector_record(ptree& item, ptree& record) {
    ptree& vector = put_vector_record(item, record);
    ptree* from = store_record::find_child(item, "vector");
    if (from != nullptr) {
        // The item is left with an empty "vector" in exchange, while its other keys stay readable;
        // make_data_tree relies on that for "isdelete".
        vector.swap(*from);
    }
}

int convert_item(const char* source, RecordMaker make, const ptree& item, ptree& record) {
    return convert_with(source, make, item, record);
}

int convert_item(const char* source, RecordTaker take, ptree& item, ptree& record) {
    return convert_with(source, take, item, record);
}

// Of three children with the second rejected, the tree gets two "details" entries in the original
// order and the count is 2.
ptree make_data_tree(ptree& list, const ItemConverter& convert, bool delete_from_item, size_t* accepted) {
    ptree data;
    size_t count = 0;
    for (ptree::value_type& child : list) {
        ptree record;
        if (convert(child.second, record) != 0) {
            continue;
        }
        // Read from the child after the conversion, so a converter must leave "isdelete" in place.
        // This read lies outside the converter's own error handling: a missing or non-integer
        // value throws out of this function and ends the whole list, not just the one item.
        const bool remove = delete_from_item && required_int32(child.second, "isdelete") != 0;
        ptree& entry = put_empty(data, "details");
        put_bool(entry, "delete", remove);
        put_empty(entry, "filemeta").swap(record);
        ++count;
    }
    // The count is optional, and it is stored only when the whole list went through without a
    // throw.
    if (accepted != nullptr) {
        *accepted = count;
    }
    return data;
}

}  // namespace filelist
}  // namespace drovik
}  // namespace quendra
