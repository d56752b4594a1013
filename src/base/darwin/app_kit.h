#ifndef LUMIVEX_BASE_DARWIN_APP_KIT_H
#define LUMIVEX_BASE_DARWIN_APP_KIT_H

// The NSWorkspace services the platform layer asks of the Finder: moving
// files to the Trash, revealing files in the file viewer, the applications
// that open a file, application icons, custom folder icons and opening files
// with an application; and the AppKit version. The Trash is the folder
// ".Trash" under the stand-in's root; reveals and opened files are recorded,
// one line per request, for whoever plays the Finder (tests read them back).

#include <functional>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "base/darwin/foundation.h"
#include "base/darwin/image.h"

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

// NSAppKitVersionNumber; that of the newest system unless a test sets it.
const double app_kit_version_number_10_15 = 1894;
double app_kit_version_number();
void set_app_kit_version_number_for_testing(double version);

// Sets the AppKit version for the object's lifetime.
class ScopedAppKitVersion {
public:
    explicit ScopedAppKitVersion(double version);
    ~ScopedAppKitVersion();
    ScopedAppKitVersion(const ScopedAppKitVersion&) = delete;
    ScopedAppKitVersion& operator=(const ScopedAppKitVersion&) = delete;

private:
    double _previous;
};

// -[NSWorkspace URLsForApplicationsToOpenURL:] (from macOS 10.15 on) and
// URLForApplicationToOpenURL:, from Launch Services (launch_services.h).
std::vector<Url> workspace_urls_for_applications_to_open_url(const Url& url);
boost::optional<Url> workspace_url_for_application_to_open_url(const Url& url);

// -[NSWorkspace iconForFile:]: for an application bundle the icon its
// CFBundleIconFile names in its Resources folder (".icns" added when the
// name has no extension); the generic application icon otherwise.
Image workspace_icon_for_file(const std::string& path);

// -[NSWorkspace setIcon:forFile:options:]: the image becomes the folder's
// custom icon (folder_icon.h); a null image removes it. Only folders take an
// icon here. False when the icon cannot be kept.
bool workspace_set_icon(const Image* image, const std::string& path, unsigned options);

// -[NSWorkspace openFile:withApplication:]: the application by path or by
// name in the applications folder ("Name" or "Name.app"). False when the
// file or the application is missing.
bool workspace_open_file_with_application(const std::string& file, const std::string& application);

// -[NSWorkspace openURLs:withApplicationAtURL:configuration:completionHandler:].
// The completion handler is called before the call returns, with null or
// the localized description of the error.
struct WorkspaceOpenConfiguration {
    bool activates = true;
};
void workspace_open_urls_with_application_at_url(const std::vector<Url>& urls, const Url& application,
                                                 const WorkspaceOpenConfiguration& configuration,
                                                 const std::function<void(const std::string* error)>& completion);

// The files opened through either call, oldest first.
struct OpenedFiles {
    std::string application;        // the bundle's path
    std::vector<std::string> urls;  // absolute strings of the files' URLs
    bool activates;
};
std::vector<OpenedFiles> opened_files();

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
