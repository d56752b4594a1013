#ifndef LUMIVEX_TOOLS_CLOUD_SERVICE_CURSOR_CODEC_H
#define LUMIVEX_TOOLS_CLOUD_SERVICE_CURSOR_CODEC_H

// Diff cursors: opaque to the client, and to the service a listing and a
// position in it. A cursor names the library it belongs to through a MAC, so
// one of another library, of the other listing or made up is unknown. The
// text is URL-safe Base64 without padding: it travels unescaped in the body.

#include <cstdint>
#include <string>

namespace lumivex_cloud {

enum class Listing : char { pictures = 'p', vectors = 'v' };

class CursorCodec {
public:
    // The same library (count and seed) gives the same cursors in every run.
    CursorCodec(int count, uint32_t seed);

    std::string encode(Listing listing, uint64_t position) const;
    // False for a cursor this library never handed out for that listing.
    bool decode(const std::string& cursor, Listing listing, uint64_t* position) const;

private:
    std::string mac(const std::string& payload) const;

    std::string _key;
};

}  // namespace lumivex_cloud

#endif
