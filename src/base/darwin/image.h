#ifndef LUMIVEX_BASE_DARWIN_IMAGE_H
#define LUMIVEX_BASE_DARWIN_IMAGE_H

// NSImage as far as the platform layer uses it: images read from PNG and
// icns files, their PNG representation, and the icns data a custom icon is
// kept in. An icns file here is the container of big-endian (type, length)
// elements after the "icns" header; only its PNG-encoded elements (those of
// every current icon size) are images to the stand-in.

#include <cstdint>
#include <string>

#include <boost/optional.hpp>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

struct Image {
    std::string png;  // the largest representation, PNG-encoded
};

// -[NSImage initWithContentsOfFile:] / initWithData:: a PNG, or an icns
// container whose largest PNG element is taken; none for anything else.
boost::optional<Image> image_with_contents_of_file(const std::string& path);
boost::optional<Image> image_with_data(const std::string& data);

// The width and height in a PNG's header; false when it is no PNG.
bool png_size(const std::string& png, uint32_t& width, uint32_t& height);

// An icns container holding the image as its one element, typed by its size.
std::string icns_representation(const Image& image);

// A PNG of one colour (for the generic icon and for fixtures).
std::string png_of_solid_color(uint32_t width, uint32_t height, unsigned char red, unsigned char green,
                               unsigned char blue, unsigned char alpha);

// The icon Finder shows for an application without one of its own.
Image generic_application_icon();

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
