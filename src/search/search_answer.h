#ifndef LUMIVEX_SEARCH_SEARCH_ANSWER_H
#define LUMIVEX_SEARCH_SEARCH_ANSWER_H

#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

namespace quendra {
namespace drovik {
namespace lumivex {

// The rows one search found, in order: pictures, or the screenshot count.
// They become either result objects or the JSON text of the answer's
// "result" array, which is exactly what convert_vector_ptree_to_string writes
// for those objects; the text is written straight from the rows, without
// building the objects first. The rows' texts share one buffer, so that a
// row costs no allocation of its own. Owned by one search on one thread.
class SearchAnswer {
public:
    // A text of the answer: a slice of its buffer.
    struct Text {
        size_t begin = 0;
        size_t length = 0;
    };

    // The columns of one picture row as its result object shows them.
    struct Picture {
        Text server_path;
        Text file_name;
        Text md5;
        int category = 0;
        long long size = 0;
        long long mtime = 0;
        long long local_mtime = 0;
        long long fid = 0;
        long long date_taken = 0;
    };

    // Room for `rows` rows of about `text_bytes` bytes of texts each.
    void reserve(size_t rows, size_t text_bytes);
    // Keeps a copy of the bytes, for the pictures added later.
    Text add_text(const std::string& bytes);
    size_t text_size() const { return _texts.size(); }
    // Drops the texts kept since the buffer had `size` bytes; no row added
    // since then may use them.
    void drop_texts_from(size_t size) { _texts.resize(size); }

    void add_picture(const Picture& picture, bool with_date_taken);
    void add_count(long long total_cnt, long long total_size);
    size_t size() const { return _rows.size(); }

    // One result object per row, appended.
    void append_to(std::vector<boost::property_tree::ptree>& results) const;
    // "[" + the rows' objects as JSON, joined by "," + "]".
    std::string to_json() const;

private:
    struct Row {
        Picture picture;
        bool with_date_taken = false;
        bool is_count = false;
        long long total_cnt = 0;
        long long total_size = 0;
    };

    std::string text(const Text& slice) const { return _texts.substr(slice.begin, slice.length); }

    std::vector<Row> _rows;
    std::string _texts;
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
