#ifndef LUMIVEX_BASE_DARWIN_SHARED_FILE_LIST_H
#define LUMIVEX_BASE_DARWIN_SHARED_FILE_LIST_H

// Launch Services shared file lists (LSSharedFileList...), of which the
// stand-in knows the one the Finder sidebar shows: the favourite items. The
// list is records_dir()/favorite_items.json, {"items": [{"id", "name",
// "url"}, ...]} in sidebar order, shared by the user's processes (a
// LockedJsonFile).

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "base/darwin/locked_json_file.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

enum class SharedFileListKind { favorite_items };

struct SharedFileListItem {
    uint32_t id;               // LSSharedFileListItemGetID: unique within the list
    std::string display_name;  // LSSharedFileListItemCopyDisplayName; none is ""
    std::string url;           // the absolute string of the item's URL
};

class SharedFileList {
public:
    // LSSharedFileListCreate; none without a root folder.
    static boost::optional<SharedFileList> create(SharedFileListKind kind);

    // LSSharedFileListCopySnapshot: the items in order; none when the list
    // cannot be read.
    boost::optional<std::vector<SharedFileListItem>> copy_snapshot() const;

    // LSSharedFileListInsertItemURL: inserts the URL first or last. An item
    // of the same URL is moved there instead, keeping its id. An empty display
    // name takes the last component of the URL's path, as the Finder shows
    // it. The id of the item; none for a URL that URLWithString: would refuse
    // or when the list cannot be written.
    boost::optional<uint32_t> insert_item_url(bool first, const std::string& display_name,
                                              const std::string& url) const;

    // LSSharedFileListItemRemove: false when there is no such item.
    bool item_remove(uint32_t id) const;

private:
    explicit SharedFileList(const std::string& path);

    LockedJsonFile _file;
};

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
