#include "search/search_answer.h"

#include <charconv>
#include <cstring>

#include "base/util.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using boost::property_tree::ptree;

namespace {

// The members of a picture's object, in order; date_taken only where the
// search reads it.
const char* const kMembers[] = {"server_path", "server_filename", "category", "md5", "size",
                                "server_mtime", "local_mtime", "fid", "date_taken", "is_dir"};

// A result object with its members in order and empty values; every row's
// object starts as a copy of it, which costs far fewer allocations than
// adding the members one by one.
ptree result_shape(bool with_date_taken) {
    ptree shape;
    for (const char* member : kMembers) {
        if (with_date_taken || std::strcmp(member, "date_taken") != 0) {
            shape.push_back(ptree::value_type(member, ptree()));
        }
    }
    shape.back().second.data() = "0";
    return shape;
}

// Numbers are written with std::to_string: the tree's own conversion goes
// through a string stream in the global locale, which is slow row after row
// and may group digits.
void set_next(ptree::iterator& member, std::string text) { (member++)->second.data().swap(text); }

// The member texts begin `,"name":` (the first one without its comma) as the
// JSON writer writes a key; the names need no escapes.
template <size_t N>
void append_text_member(std::string& out, const char (&key)[N], const std::string& texts,
                        const SearchAnswer::Text& value) {
    out.append(key, N - 1);
    base::util::append_json_string(out, texts.data() + value.begin, value.length);
}

// A number as the JSON string of its decimal text, as std::to_string gives it.
template <size_t N>
void append_number_member(std::string& out, const char (&key)[N], long long value) {
    char text[N + 24];
    std::memcpy(text, key, N - 1);
    char* at = text + N - 1;
    *at++ = '"';
    at = std::to_chars(at, text + sizeof(text) - 1, value).ptr;
    *at++ = '"';
    out.append(text, static_cast<size_t>(at - text));
}

}  // namespace

void SearchAnswer::reserve(size_t rows, size_t text_bytes) {
    _rows.reserve(rows);
    _texts.reserve(rows * text_bytes);
}

SearchAnswer::Text SearchAnswer::add_text(const std::string& bytes) {
    Text slice;
    slice.begin = _texts.size();
    slice.length = bytes.size();
    _texts += bytes;
    return slice;
}

void SearchAnswer::add_picture(const Picture& picture, bool with_date_taken) {
    _rows.emplace_back();
    _rows.back().picture = picture;
    _rows.back().with_date_taken = with_date_taken;
}

void SearchAnswer::add_count(long long total_cnt, long long total_size) {
    _rows.emplace_back();
    _rows.back().is_count = true;
    _rows.back().total_cnt = total_cnt;
    _rows.back().total_size = total_size;
}

void SearchAnswer::append_to(std::vector<ptree>& results) const {
    results.reserve(results.size() + _rows.size());
    const ptree shapes[2] = {result_shape(false), result_shape(true)};
    for (const Row& row : _rows) {
        if (row.is_count) {
            ptree item;
            item.push_back(ptree::value_type("total_cnt", ptree(std::to_string(row.total_cnt))));
            item.push_back(ptree::value_type("total_size", ptree(std::to_string(row.total_size))));
            results.push_back(item);
            continue;
        }
        // Filled in place: a property tree is copied, never moved, when the
        // vector grows.
        const Picture& picture = row.picture;
        results.push_back(shapes[row.with_date_taken ? 1 : 0]);
        ptree::iterator member = results.back().begin();
        set_next(member, text(picture.server_path));
        set_next(member, text(picture.file_name));
        set_next(member, std::to_string(picture.category));
        set_next(member, text(picture.md5));
        set_next(member, std::to_string(picture.size));
        set_next(member, std::to_string(picture.mtime));
        set_next(member, std::to_string(picture.local_mtime));
        set_next(member, std::to_string(picture.fid));
        if (row.with_date_taken) {
            set_next(member, std::to_string(picture.date_taken));
        }
    }
}

std::string SearchAnswer::to_json() const {
    std::string out = "[";
    // About what a picture's object takes, so that the text rarely grows twice.
    out.reserve(2 + _rows.size() * 320);
    for (const Row& row : _rows) {
        if (out.size() > 1) {
            out += ',';
        }
        if (row.is_count) {
            append_number_member(out, "{\"total_cnt\":", row.total_cnt);
            append_number_member(out, ",\"total_size\":", row.total_size);
            out += '}';
            continue;
        }
        const Picture& picture = row.picture;
        append_text_member(out, "{\"server_path\":", _texts, picture.server_path);
        append_text_member(out, ",\"server_filename\":", _texts, picture.file_name);
        append_number_member(out, ",\"category\":", picture.category);
        append_text_member(out, ",\"md5\":", _texts, picture.md5);
        append_number_member(out, ",\"size\":", picture.size);
        append_number_member(out, ",\"server_mtime\":", picture.mtime);
        append_number_member(out, ",\"local_mtime\":", picture.local_mtime);
        append_number_member(out, ",\"fid\":", picture.fid);
        if (row.with_date_taken) {
            append_number_member(out, ",\"date_taken\":", picture.date_taken);
        }
        out += ",\"is_dir\":\"0\"}";
    }
    out += ']';
    return out;
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
