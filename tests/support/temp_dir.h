#ifndef LUMIVEX_TESTS_SUPPORT_TEMP_DIR_H
#define LUMIVEX_TESTS_SUPPORT_TEMP_DIR_H

#include <string>

namespace quendra::drovik::lumivex::test {

// A fresh directory under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return _path; }
    // The path followed by '/', the way the client names its data directory.
    std::string dir() const { return _path + "/"; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

}  // namespace quendra::drovik::lumivex::test

#endif
