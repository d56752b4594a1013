#ifndef LUMIVEX_BASE_DARWIN_LOCKED_JSON_FILE_H
#define LUMIVEX_BASE_DARWIN_LOCKED_JSON_FILE_H

// A JSON document in a file that processes of the user share (preferences,
// the Finder sidebar). Every change is a read-modify-write under an exclusive
// lock on a lock file beside it ("<file>.lock") and lands by renaming a
// complete new file over the old one; every read takes the shared lock and
// reads the file afresh, so a value written by one process is what the next
// read of any process sees. Nothing is cached.

#include <functional>
#include <string>

#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

class LockedJsonFile {
public:
    // A path from records_path(); an empty path makes every call fail.
    explicit LockedJsonFile(const std::string& path);

    // The document; an empty tree while the file does not exist; none when it
    // cannot be read or holds no JSON object.
    boost::optional<boost::property_tree::ptree> read() const;

    // Hands the current document (an empty tree for a missing file) to
    // `change` and writes what it leaves when it returns true. False when the
    // file cannot be read (a damaged file is never overwritten) or written,
    // or when `change` returns false or throws.
    bool update(const std::function<bool(boost::property_tree::ptree&)>& change) const;

    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// A key taken whole, so that '.' in it does not split it into a path.
boost::property_tree::ptree::path_type json_key(const std::string& key);

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
