#ifndef LUMIVEX_TOOLS_CLOUD_SERVICE_SERVED_LIBRARY_H
#define LUMIVEX_TOOLS_CLOUD_SERVICE_SERVED_LIBRARY_H

// The user's cloud library as the service lists it: the generated pictures in
// upload order, the feature vectors of those that have one, the tags and the
// people. Pages are "list" arrays of server items.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sample_library.h"

namespace lumivex_cloud {

// The tag list's two lists, by their "type" parameter.
enum class TagList { tags = 1, people = 3 };

class ServedLibrary {
public:
    ServedLibrary(int count, uint32_t seed);

    const lumivex_sample::SampleLibrary& library() const { return _library; }

    size_t picture_count() const { return _library.pictures().size(); }
    size_t vector_count() const { return _with_vector.size(); }
    size_t tag_count(TagList list) const { return items(list).size(); }

    // A JSON array of at most `count` items from `first` on.
    std::string pictures(size_t first, size_t count) const;
    std::string vectors(size_t first, size_t count) const;
    std::string tags(TagList list, size_t first, size_t count) const;

private:
    const std::vector<std::string>& items(TagList list) const { return list == TagList::tags ? _tags : _people; }

    lumivex_sample::SampleLibrary _library;
    std::vector<size_t> _with_vector;  // indexes into the pictures
    std::vector<std::string> _tags;
    std::vector<std::string> _people;
};

}  // namespace lumivex_cloud

#endif
