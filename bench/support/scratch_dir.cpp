/*
 * Creates a randomly named temporary directory and deletes it with its contents on destruction.
 */
#include "support/scratch_dir.h"

namespace lumivex_bench {

ScratchDir::ScratchDir()
    : _path(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("lumivex-bench-%%%%%%%%")) {
    boost::filesystem::create_directories(_path);
}

ScratchDir::~ScratchDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    boost::system::error_code ec;
    boost::filesystem::remove_all(_path, ec);
}

}  // namespace lumivex_bench
