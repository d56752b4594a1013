#include "base/darwin/launch_services.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/darwin/bundle.h"
#include "base/darwin/darwin_root.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

typedef boost::property_tree::ptree Tree;

// How strongly an application claims a file; the lowest wins the default.
const int g_rank_owner = 0;
const int g_rank_default = 1;
const int g_rank_alternate = 2;
const int g_rank_none = -1;

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string extension_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : lower(name.substr(dot + 1));
}

int rank_of(const Tree& document_type) {
    std::string rank = document_type.get<std::string>("LSHandlerRank", "Default");
    if (rank == "Owner") {
        return g_rank_owner;
    }
    if (rank == "Alternate") {
        return g_rank_alternate;
    }
    if (rank == "None") {
        return g_rank_none;
    }
    return g_rank_default;
}

// The best rank with which the bundle claims the extension; g_rank_none when
// it does not.
int claim(const Bundle& bundle, const std::string& extension) {
    int best = g_rank_none;
    auto types = bundle.info_dictionary().get_child_optional("CFBundleDocumentTypes");
    if (!types) {
        return best;
    }
    for (const auto& type : *types) {
        int rank = rank_of(type.second);
        auto extensions = type.second.get_child_optional("CFBundleTypeExtensions");
        if (rank == g_rank_none || !extensions) {
            continue;
        }
        for (const auto& listed : *extensions) {
            std::string value = lower(listed.second.data());
            if ((value == "*" || (!extension.empty() && value == extension)) && (best == g_rank_none || rank < best)) {
                best = rank;
            }
        }
    }
    return best;
}

struct Candidate {
    std::string path;
    int rank;
};

std::vector<Candidate> candidates_for(const Url& url) {
    std::vector<Candidate> out;
    std::string dir = applications_dir();
    struct stat st;
    if (!url.is_file_url() || dir.empty() || ::stat(url.path.c_str(), &st) != 0) {
        return out;
    }
    std::vector<std::string> names;
    if (DIR* handle = ::opendir(dir.c_str())) {
        while (struct dirent* entry = ::readdir(handle)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0) {
                names.push_back(name);
            }
        }
        ::closedir(handle);
    }
    std::sort(names.begin(), names.end());
    std::string extension = extension_of(url.path);
    for (const auto& name : names) {
        boost::optional<Bundle> bundle = Bundle::bundle_with_path(dir + "/" + name);
        if (!bundle) {
            continue;
        }
        int rank = claim(*bundle, extension);
        if (rank != g_rank_none) {
            out.push_back(Candidate{bundle->bundle_path(), rank});
        }
    }
    return out;
}

}  // namespace

std::string applications_dir() {
    std::string root = root_dir();
    if (root.empty()) {
        return std::string();
    }
    return (root == "/" ? std::string() : root) + "/Applications";
}

std::vector<Url> applications_to_open_url(const Url& url) {
    std::vector<Url> out;
    for (const auto& candidate : candidates_for(url)) {
        out.push_back(file_url_with_path(candidate.path, true));
    }
    return out;
}

boost::optional<std::vector<Url>> ls_copy_application_urls_for_url(const Url& url) {
    std::vector<Url> out = applications_to_open_url(url);
    if (out.empty()) {
        return boost::none;
    }
    return out;
}

boost::optional<Url> default_application_to_open_url(const Url& url) {
    std::vector<Candidate> candidates = candidates_for(url);
    const Candidate* best = nullptr;
    for (const auto& candidate : candidates) {
        if (best == nullptr || candidate.rank < best->rank) {
            best = &candidate;
        }
    }
    if (best == nullptr) {
        return boost::none;
    }
    return file_url_with_path(best->path, true);
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
