#include "base/http/curl_option.h"

#include <boost/filesystem.hpp>

#include "base/platform_api_mac.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

std::string ca_bundle_path() {
    const std::string res_dir = platform::get_res_file_path();
    if (res_dir.empty() || res_dir[0] != '/') {
        return std::string();
    }
    const std::string path = res_dir + kCaBundleName;
    boost::system::error_code ec;
    return boost::filesystem::is_regular_file(path, ec) ? path : std::string();
}

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra
