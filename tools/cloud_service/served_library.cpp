#include "served_library.h"

#include <algorithm>

#include "server_items.h"

namespace lumivex_cloud {

namespace {

template <typename Item>
std::string array(size_t first, size_t count, size_t total, Item item) {
    std::string out = "[";
    const size_t end = first >= total ? first : std::min(total, first + count);
    for (size_t i = first; i < end; ++i) {
        if (i > first) {
            out += ',';
        }
        out += item(i);
    }
    return out + "]";
}

}  // namespace

ServedLibrary::ServedLibrary(int count, uint32_t seed) : _library(count, seed) {
    const auto& pictures = _library.pictures();
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i].has_vector) {
            _with_vector.push_back(i);
        }
    }
    for (const auto& record : _library.tag_records()) {
        _tags.push_back(tag_item(record));
    }
    for (const auto& record : _library.face_remark_records()) {
        _people.push_back(tag_item(record));
    }
}

std::string ServedLibrary::pictures(size_t first, size_t count) const {
    return array(first, count, picture_count(), [this](size_t i) {
        return picture_item(_library.picture_record(_library.pictures()[i]));
    });
}

std::string ServedLibrary::vectors(size_t first, size_t count) const {
    return array(first, count, vector_count(), [this](size_t i) {
        return vector_item(_library.pictures()[_with_vector[i]]);
    });
}

std::string ServedLibrary::tags(TagList list, size_t first, size_t count) const {
    const std::vector<std::string>& all = items(list);
    return array(first, count, all.size(), [&all](size_t i) { return all[i]; });
}

}  // namespace lumivex_cloud
