// Files of other programs that the stand-in reads the way the system would:
// application Info.plist files, their InfoPlist.strings and icon files, and
// the icns data a folder's custom icon is kept in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/darwin/image.h"
#include "base/darwin/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace darwin = quendra::drovik::base::darwin;
    if (size > 1 << 16) {
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    darwin::read_xml_property_list(text);
    darwin::read_strings_file(text);
    boost::optional<darwin::Image> image = darwin::image_with_data(text);
    if (image) {
        // What is kept as an icon reads back as the same image.
        boost::optional<darwin::Image> again = darwin::image_with_data(darwin::icns_representation(*image));
        if (!again || again->png != image->png) {
            std::abort();
        }
    }
    return 0;
}
