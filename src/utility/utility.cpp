#include "utility/utility.h"

#include <exception>

#include <boost/filesystem.hpp>

#include "base/log.h"

namespace quendra {
namespace drovik {
namespace utility {

namespace {

namespace fs = boost::filesystem;

bool exists_as_anything(const fs::path& path) {
    boost::system::error_code ec;
    fs::file_type type = fs::status(path, ec).type();
    return type != fs::file_not_found && type != fs::status_error;
}

BrowserCode create_dir_path(const fs::path& path) {
    if (exists_as_anything(path)) {
        return BROWSER_CODE_SUCCESS;
    }
    fs::path parent = path.parent_path();
    if (!parent.empty() && create_dir_path(parent) != BROWSER_CODE_SUCCESS) {
        return BROWSER_CODE_FAILED;
    }
    // False when someone else made the folder meanwhile: it is there all the
    // same. Any other failure throws.
    fs::create_directory(path);
    return BROWSER_CODE_SUCCESS;
}

}  // namespace

BrowserCode create_dir(const std::string& path) {
    if (path.empty()) {
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    try {
        // "a/b/" names the folder "a/b"; with the separator kept the folder
        // would count as already present once its parent step made it.
        std::string folder = path;
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        return create_dir_path(fs::path(folder));
    } catch (const std::exception& e) {
        internal_log(64, "utility::create_dir exception[%s]", e.what());
        return BROWSER_CODE_FAILED;
    }
}

}  // namespace utility
}  // namespace drovik
}  // namespace quendra
