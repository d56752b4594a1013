#include "base/darwin/locked_json_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>

#include "base/darwin/darwin_root.h"
#include "base/util.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

// flock(2) on the lock file for the object's lifetime.
class FileLock {
public:
    FileLock(const std::string& path, int operation) : _fd(open_private_file(path, O_RDWR | O_CREAT)) {
        if (_fd < 0) {
            return;
        }
        int rc;
        do {
            rc = ::flock(_fd, operation);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(_fd);
            _fd = -1;
        }
    }
    ~FileLock() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return _fd >= 0; }

private:
    int _fd;
};

// Called with the lock held.
boost::optional<boost::property_tree::ptree> read_document(const std::string& path) {
    std::string text;
    bool missing = false;
    if (!read_file(path, text, &missing)) {
        return missing ? boost::make_optional(boost::property_tree::ptree()) : boost::none;
    }
    // Other processes write the file: it is read by the component's one JSON
    // reader, nesting limit included.
    boost::property_tree::ptree tree;
    if (!util::parse_json_text(text, tree, nullptr)) {
        return boost::none;
    }
    // An array has only unnamed children, a scalar only data; an object has
    // neither.
    if (!tree.data().empty()) {
        return boost::none;
    }
    for (const auto& child : tree) {
        if (child.first.empty()) {
            return boost::none;
        }
    }
    return tree;
}

}  // namespace

boost::property_tree::ptree::path_type json_key(const std::string& key) {
    return boost::property_tree::ptree::path_type(key, '\0');
}

LockedJsonFile::LockedJsonFile(const std::string& path) : _path(path) {}

boost::optional<boost::property_tree::ptree> LockedJsonFile::read() const {
    if (_path.empty()) {
        return boost::none;
    }
    FileLock lock(_path + ".lock", LOCK_SH);
    if (!lock.held()) {
        return boost::none;
    }
    return read_document(_path);
}

bool LockedJsonFile::update(const std::function<bool(boost::property_tree::ptree&)>& change) const {
    if (_path.empty()) {
        return false;
    }
    FileLock lock(_path + ".lock", LOCK_EX);
    if (!lock.held()) {
        return false;
    }
    boost::optional<boost::property_tree::ptree> document = read_document(_path);
    if (!document) {
        return false;
    }
    try {
        if (!change(*document)) {
            return false;
        }
        std::ostringstream out;
        boost::property_tree::write_json(out, *document, false);
        return write_private_file(_path, out.str());
    } catch (...) {
        return false;
    }
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
