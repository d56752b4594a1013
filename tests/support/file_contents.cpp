#include "support/file_contents.h"

#include <fstream>
#include <sstream>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

namespace quendra::drovik::lumivex::test {

std::string file_contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

void put_file(const std::string& path, const std::string& data) {
    boost::filesystem::path parent = boost::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        boost::filesystem::create_directories(parent);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    out.flush();
    EXPECT_TRUE(static_cast<bool>(out)) << "cannot write " << path;
}

}  // namespace quendra::drovik::lumivex::test
