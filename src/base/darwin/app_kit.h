#ifndef LUMIVEX_BASE_DARWIN_APP_KIT_H
#define LUMIVEX_BASE_DARWIN_APP_KIT_H

// The two NSWorkspace services the platform layer asks of the Finder: moving
// files to the Trash and revealing files in the file viewer. The Trash is the
// folder ".Trash" under the stand-in's root; a reveal is recorded, one line per
// request, for whoever plays the Finder (tests read it back).

#include <string>
#include <vector>

#include "base/darwin/foundation.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

// -[NSWorkspace performFileOperation:NSWorkspaceRecycleOperation source:
// destination:@"" files:tag:]: moves each named file of the source folder into
// the Trash, giving it a free name there ("a.txt", "a 2.txt", ...). True when
// every file was moved; *tag is 0 then, else -1. A file name must be a single
// path component and the source an existing folder.
bool workspace_recycle(const std::string& source, const std::vector<std::string>& files, int* tag);

// root_dir() + "/.Trash"; "" without a root.
std::string trash_dir();

// -[NSWorkspace activateFileViewerSelectingURLs:]: records the request.
void activate_file_viewer_selecting_urls(const std::vector<Url>& urls);

// The recorded requests, oldest first, each the absolute strings of its URLs.
std::vector<std::vector<std::string>> file_viewer_requests();

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
