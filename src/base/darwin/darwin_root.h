#ifndef LUMIVEX_BASE_DARWIN_DARWIN_ROOT_H
#define LUMIVEX_BASE_DARWIN_DARWIN_ROOT_H

// The stand-in for the macOS frameworks keeps what the system would keep for
// it (the Trash, the requests made to the file viewer, the resources opened
// through security scope) in files under one root folder. By default that is
// the user's home folder; tests point it at a folder of their own. It is read
// afresh on every call, so a test may switch it at any time.

#include <string>
#include <vector>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

// An absolute folder; empty restores the default.
void set_root_dir(const std::string& absolute_dir);

// The root folder, without a trailing separator; "" when the user has no home
// folder and no root was set (the stand-in then keeps nothing and its calls
// that need to keep something fail).
std::string root_dir();

// The folder for the stand-in's own records: root_dir() + "/.lumivex-stand-in",
// "" without a root.
std::string records_dir();

// Records are text files in records_dir(), one entry a line; entries hold no
// line break. Appending creates the folder; false when it cannot be written.
bool append_record(const std::string& record, const std::string& entry);
std::vector<std::string> read_records(const std::string& record);
// Removes the first entry equal to `entry`; false when there is none.
bool remove_record(const std::string& record, const std::string& entry);

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
