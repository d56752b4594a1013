#ifndef LUMIVEX_BASE_HTTP_HTTP_ENGINE_DEFS_H
#define LUMIVEX_BASE_HTTP_HTTP_ENGINE_DEFS_H

// Names the HTTP engine shares with its neighbours (the utility library, the
// curl handles, the gzip decoder): the joined-cookie separator, the proxy
// kinds, the body size cap and the engine's own local error codes.

#include <cstdint>

namespace quendra {
namespace drovik {
namespace base {
namespace http {

// Stands between the pieces of a joined cookie string; the curl handle cuts
// the string at it again. Every unit that includes this header holds its own
// copy of the same 42 characters.
constexpr char HTTPENGINE_COOKIE_SEPERATOR[] = "--{29A0825E-EFA0-4109-9B30-8333C5831AA8}--";

// Proxy kinds as the client and the engine's setters name them.
enum NetworkProxyType : int {
    NETWORK_PROXY_NONE = 0,
    NETWORK_PROXY_HTTP = 1,
    NETWORK_PROXY_SOCKS4 = 2,
    NETWORK_PROXY_SOCKS5 = 3
};

// A response body held in memory, and a decoded body, never grow past this:
// sizes come from the server.
constexpr uint64_t kHttpMaxBodySize = 256ull * 1024 * 1024;

// Local error codes a transfer carries beside its curl code.
enum HttpLocalError : int {
    HTTP_LOCAL_ERROR_NONE = 0,
    HTTP_LOCAL_ERROR_FILE_WRITE = 1000011,     // the body could not be written to the file
    HTTP_LOCAL_ERROR_FILE_RENAME = 1000022,    // the finished file could not take its final name
    HTTP_LOCAL_ERROR_FILE_OPEN = 1000025,      // the file could not be opened, resized or positioned
    HTTP_LOCAL_ERROR_BODY_TOO_LARGE = 1000030, // the body or its decoded form is over kHttpMaxBodySize
    HTTP_LOCAL_ERROR_GZIP_CORRUPT = 1000031,   // a gzip body is corrupt or cut short
    HTTP_LOCAL_ERROR_SUB_CHUNK_TRAILING = 1000032  // bytes after the last sub-chunk are no frame
};

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
