#ifndef LUMIVEX_BENCH_SUPPORT_SCRATCH_DIR_H
#define LUMIVEX_BENCH_SUPPORT_SCRATCH_DIR_H

#include <string>

#include <boost/filesystem.hpp>

namespace lumivex_bench {

// A fresh directory under the system's temporary folder for one iteration,
// removed with its contents afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const char* name) const { return (_path / name).string(); }
    // A folder below it, named the way the client names its data directory: ending with '/'.
    std::string dir(const char* name) const { return (_path / name).string() + "/"; }

private:
    boost::filesystem::path _path;
};

}  // namespace lumivex_bench

#endif
