#ifndef LUMIVEX_BASE_HTTP_CURL_OPTION_H
#define LUMIVEX_BASE_HTTP_CURL_OPTION_H

// What every libcurl handle of the library shares: the option setter that
// logs a refusal, and the CA bundle in the resource folder.

#include <string>

#include <curl/curl.h>

#include "base/log.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

constexpr char kCaBundleName[] = "cacert.pem";

// The bundle's path, or empty when the resource folder is not absolute or
// holds no bundle: libcurl's default store then applies, never a file that
// happens to lie in the working directory.
std::string ca_bundle_path();

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra

// Sets one option; a refusal is a failed internal check and the caller goes on.
#define LVX_CURL_SET(handle, option, value)                              \
    do {                                                                 \
        if (curl_easy_setopt((handle), (option), (value)) != CURLE_OK) { \
            LVX_ASSERT_FAIL();                                           \
        }                                                                \
    } while (0)

#endif
