/*
 * Lets mkdtemp pick an unused name, throws when that fails, and ignores errors on removal.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <boost/filesystem.hpp>

namespace quendra::drovik::lumivex::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/lumivex-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer ending in a null
    // byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    _path = buffer.data();
}

TempDir::~TempDir() {
    boost::system::error_code ec;
    boost::filesystem::remove_all(_path, ec);
}

}  // namespace quendra::drovik::lumivex::test
