#ifndef LUMIVEX_BASE_DARWIN_DARWIN_ROOT_H
#define LUMIVEX_BASE_DARWIN_DARWIN_ROOT_H

// The stand-in for the macOS frameworks keeps what the system would keep for
// it (the Trash, the requests made to the file viewer, the resources opened
// through security scope, preferences, the Finder sidebar...) in files under
// one root folder. By default that is the user's home folder; tests point it
// at a folder of their own. It is read afresh on every call, so a test may
// switch it at any time. What the stand-in keeps for the system lives in
// records_dir(), in folders only the user may enter (0700) and files only the
// user may read (0600): other processes of the same user share it, as they
// share the system's services on macOS.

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

// Makes the folder (mode 0700; missing parents above it with the usual mode)
// and checks that it is a real folder of this user that nobody else may use,
// taking the others' rights away when it has them. False otherwise.
bool make_private_dir(const std::string& dir);

// records_dir() + "/" + relative, with records_dir() and the folders on the
// way made private; "" without a root or when a folder cannot be made. The
// relative path must not climb out (no empty, "." or ".." component).
std::string records_path(const std::string& relative);

// Opens the file with open(2) flags, close-on-exec, creating it with mode
// 0600; -1 on failure.
int open_private_file(const std::string& path, int flags);

// Replaces the file's content as a whole: a new file of that mode (less the
// umask) beside it is written and renamed over it, so readers see the old or
// the new content.
bool write_file_atomically(const std::string& path, const std::string& data, int mode);
// The same with mode 0600.
bool write_private_file(const std::string& path, const std::string& data);

// Reads a whole file; false when it cannot be opened or read. A missing file
// sets missing (when given) and returns false.
bool read_file(const std::string& path, std::string& data, bool* missing = nullptr);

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
