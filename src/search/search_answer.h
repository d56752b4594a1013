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
// building the objects first. Owned by one search on one thread.
class SearchAnswer {
public:
    // The columns of one picture row as its result object shows them.
    struct Picture {
        std::string server_path;
        std::string file_name;
        std::string md5;
        int category = 0;
        long long size = 0;
        long long mtime = 0;
        long long local_mtime = 0;
        long long fid = 0;
        long long date_taken = 0;
    };

    void reserve(size_t rows) { _rows.reserve(rows); }
    // The picture's texts are moved from.
    void add_picture(Picture& picture, bool with_date_taken);
    void add_count(long long total_cnt, long long total_size);
    size_t size() const { return _rows.size(); }

    // One result object per row, appended; the rows' texts are moved into them.
    void append_to(std::vector<boost::property_tree::ptree>& results);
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

    std::vector<Row> _rows;
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
