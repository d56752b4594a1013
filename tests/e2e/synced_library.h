#ifndef LUMIVEX_TESTS_E2E_SYNCED_LIBRARY_H
#define LUMIVEX_TESTS_E2E_SYNCED_LIBRARY_H

// What a sync from the stand-in cloud service must leave in the component's
// files: the service's own records written through the stores' batch writes
// (the sample-library writer) into a reference folder, compared table by
// table through the plain SQLite API, and the cursor rows a finished or an
// interrupted sync may hold.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "cursor_codec.h"
#include "sample_library.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

class ExpectedLibrary {
public:
    // The library the service serves for `count` and `seed`; `vectors` false
    // when the login state keeps the vector sync off.
    ExpectedLibrary(int count, uint32_t seed, bool vectors = true);

    // Every picture, place, tag, person and vector of the service there, each
    // once (places as sets: re-adding a picture adds its place rows again),
    // and the cursor rows of a completed sync. Each difference as a line.
    std::vector<std::string> differences(const std::string& data_dir) const;
    // Cheap enough to poll: the row counts and the final cursors are there.
    bool complete(const std::string& data_dir) const;
    // What must hold at any moment, also right after the process was killed:
    // both files pass integrity_check, no picture or vector twice, nothing
    // the service never served, and no cursor ahead of the rows it covers.
    std::vector<std::string> invariant_violations(const std::string& data_dir) const;

    const lumivex_sample::SampleLibrary& library() const { return _library; }
    size_t pictures() const { return _library.pictures().size(); }
    size_t vectors() const { return _vector_fids.size(); }

private:
    lumivex_sample::SampleLibrary _library;
    lumivex_cloud::CursorCodec _codec;
    uint32_t _seed;
    bool _sync_vectors;
    std::vector<long long> _vector_fids;  // in the order the service lists them
    TempDir _reference;
};

// Whether the files hold the cursor rows of a finished sync of the library
// the service serves for `count` and `seed` (with `vectors` vectors).
bool sync_finished(const std::string& data_dir, int count, uint32_t seed, size_t vectors, bool sync_vectors);

// Problems of the service's request log: a request of the signed API that
// failed one of the service's checks (signature, cookies, fields), or one
// without an ordered fault that was not answered with success.
std::vector<std::string> request_log_problems(const std::vector<boost::property_tree::ptree>& lines);

// Lines for a failure message, each on its own indented line.
std::string joined(const std::vector<std::string>& lines);

// The endpoints the log shows, each once, in the order first seen.
std::vector<std::string> endpoints_requested(const std::vector<boost::property_tree::ptree>& lines);

}  // namespace quendra::drovik::lumivex::test

#endif
