#include "base/darwin/shared_file_list.h"

#include <boost/lexical_cast.hpp>

#include "base/darwin/darwin_root.h"
#include "base/darwin/foundation.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

typedef boost::property_tree::ptree Tree;

const char g_favorite_items_record[] = "favorite_items.json";

// A hand-edited or damaged entry without a usable id reads as id 0, which no
// inserted item gets.
uint32_t id_of(const Tree& item) {
    try {
        return item.get<uint32_t>("id", 0);
    } catch (const std::exception&) {
        return 0;
    }
}

std::string name_from_url(const std::string& url_text) {
    boost::optional<Url> url = url_with_string(url_text);
    if (!url) {
        return std::string();
    }
    std::string path = url->path;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

SharedFileList::SharedFileList(const std::string& path) : _file(path) {}

boost::optional<SharedFileList> SharedFileList::create(SharedFileListKind /*kind*/) {
    std::string path = records_path(g_favorite_items_record);
    if (path.empty()) {
        return boost::none;
    }
    return SharedFileList(path);
}

boost::optional<std::vector<SharedFileListItem>> SharedFileList::copy_snapshot() const {
    boost::optional<Tree> document = _file.read();
    if (!document) {
        return boost::none;
    }
    std::vector<SharedFileListItem> items;
    auto list = document->get_child_optional("items");
    if (!list) {
        return items;
    }
    for (const auto& entry : *list) {
        const Tree& item = entry.second;
        items.push_back(SharedFileListItem{id_of(item), item.get<std::string>("name", ""),
                                           item.get<std::string>("url", "")});
    }
    return items;
}

boost::optional<uint32_t> SharedFileList::insert_item_url(bool first, const std::string& display_name,
                                                          const std::string& url) const {
    if (!url_with_string(url) || !is_utf8_string(display_name)) {
        return boost::none;
    }
    uint32_t id = 0;
    bool written = _file.update([&](Tree& document) {
        if (document.find("items") == document.not_found()) {
            document.add_child("items", Tree());
        }
        Tree& items = document.get_child("items");
        Tree item;
        bool moved = false;
        uint32_t next_id = 1;
        for (auto it = items.begin(); it != items.end();) {
            uint32_t existing = id_of(it->second);
            if (existing >= next_id) {
                next_id = existing + 1;
            }
            if (!moved && it->second.get<std::string>("url", "") == url) {
                item = it->second;
                moved = true;
                it = items.erase(it);
            } else {
                ++it;
            }
        }
        if (!moved) {
            item.put("id", next_id);
            item.put("url", url);
        }
        if (!display_name.empty() || !moved) {
            item.put("name", display_name.empty() ? name_from_url(url) : display_name);
        }
        id = id_of(item);
        if (first) {
            items.push_front(Tree::value_type("", item));
        } else {
            items.push_back(Tree::value_type("", item));
        }
        return true;
    });
    if (!written) {
        return boost::none;
    }
    return id;
}

bool SharedFileList::item_remove(uint32_t id) const {
    bool found = false;
    bool written = _file.update([&](Tree& document) {
        auto list = document.get_child_optional("items");
        if (!list) {
            return false;
        }
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (id_of(it->second) == id) {
                list->erase(it);
                found = true;
                return true;
            }
        }
        return false;
    });
    return written && found;
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
