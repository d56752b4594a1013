#ifndef LUMIVEX_BASE_DARWIN_LAUNCH_SERVICES_H
#define LUMIVEX_BASE_DARWIN_LAUNCH_SERVICES_H

// Which applications open which files. The stand-in knows the bundles in its
// applications folder, root_dir() + "/Applications" (each "*.app" folder
// there, in name order). An application opens a file when one of the
// CFBundleDocumentTypes of its Info.plist lists the file's extension
// (without regard to case) in CFBundleTypeExtensions, or lists "*". The
// default application is the first candidate by LSHandlerRank of that
// document type: "Owner", then "Default" (or none given), then "Alternate";
// "None" claims nothing. A file that does not exist is opened by none.

#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "base/darwin/foundation.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

// "" without a root.
std::string applications_dir();

// The applications that open the file of a file URL, in name order.
std::vector<Url> applications_to_open_url(const Url& url);

// LSCopyApplicationURLsForURL(url, kLSRolesAll): none (NULL) when no
// application opens the file.
boost::optional<std::vector<Url>> ls_copy_application_urls_for_url(const Url& url);

// LSCopyDefaultApplicationURLForURL / -[NSWorkspace URLForApplicationToOpenURL:]:
// none when no application opens the file.
boost::optional<Url> default_application_to_open_url(const Url& url);

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
