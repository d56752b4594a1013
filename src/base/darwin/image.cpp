#include "base/darwin/image.h"

#include <zlib.h>

#include "base/darwin/darwin_root.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

const char g_png_signature[] = "\x89PNG\r\n\x1a\n";
const size_t g_png_signature_size = 8;
const size_t g_icns_header_size = 8;

uint32_t read_be32(const std::string& data, size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(data[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(data[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 3]));
}

void append_be32(std::string& out, uint32_t value) {
    out += static_cast<char>((value >> 24) & 0xFF);
    out += static_cast<char>((value >> 16) & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

bool is_png(const std::string& data) { return data.compare(0, g_png_signature_size, g_png_signature) == 0; }

void append_png_chunk(std::string& out, const char* type, const std::string& data) {
    append_be32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    append_be32(out, static_cast<uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(body.data()),
                                                   static_cast<uInt>(body.size()))));
}

// The largest PNG element of an icns container; "" when there is none or the
// container is damaged.
std::string largest_icns_png(const std::string& data) {
    if (data.size() < g_icns_header_size || data.compare(0, 4, "icns") != 0) {
        return std::string();
    }
    uint32_t total = read_be32(data, 4);
    if (total < g_icns_header_size || total > data.size()) {
        return std::string();
    }
    std::string best;
    uint64_t best_area = 0;
    size_t at = g_icns_header_size;
    while (at + 8 <= total) {
        uint32_t length = read_be32(data, at + 4);
        if (length < 8 || length > total - at) {
            return std::string();
        }
        std::string element = data.substr(at + 8, length - 8);
        uint32_t width = 0;
        uint32_t height = 0;
        if (png_size(element, width, height) && static_cast<uint64_t>(width) * height >= best_area) {
            best_area = static_cast<uint64_t>(width) * height;
            best.swap(element);
        }
        at += length;
    }
    return best;
}

}  // namespace

bool png_size(const std::string& png, uint32_t& width, uint32_t& height) {
    // Signature, then the IHDR chunk: length 13, type, width, height.
    if (png.size() < 24 || !is_png(png) || read_be32(png, 8) != 13 || png.compare(12, 4, "IHDR") != 0) {
        return false;
    }
    width = read_be32(png, 16);
    height = read_be32(png, 20);
    return width > 0 && height > 0;
}

boost::optional<Image> image_with_data(const std::string& data) {
    uint32_t width = 0;
    uint32_t height = 0;
    if (png_size(data, width, height)) {
        return Image{data};
    }
    std::string png = largest_icns_png(data);
    if (png.empty()) {
        return boost::none;
    }
    return Image{png};
}

boost::optional<Image> image_with_contents_of_file(const std::string& path) {
    std::string data;
    if (path.empty() || !read_file(path, data)) {
        return boost::none;
    }
    return image_with_data(data);
}

std::string icns_representation(const Image& image) {
    uint32_t width = 0;
    uint32_t height = 0;
    png_size(image.png, width, height);
    const char* type = "ic08";
    switch (width) {
        case 16: type = "icp4"; break;
        case 32: type = "icp5"; break;
        case 64: type = "icp6"; break;
        case 128: type = "ic07"; break;
        case 256: type = "ic08"; break;
        case 512: type = "ic09"; break;
        case 1024: type = "ic10"; break;
        default: break;
    }
    std::string out = "icns";
    append_be32(out, static_cast<uint32_t>(g_icns_header_size + 8 + image.png.size()));
    out.append(type, 4);
    append_be32(out, static_cast<uint32_t>(8 + image.png.size()));
    out += image.png;
    return out;
}

std::string png_of_solid_color(uint32_t width, uint32_t height, unsigned char red, unsigned char green,
                               unsigned char blue, unsigned char alpha) {
    std::string header;
    append_be32(header, width);
    append_be32(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
    std::string row(1, '\0');                            // filter: none
    for (uint32_t x = 0; x < width; ++x) {
        row += static_cast<char>(red);
        row += static_cast<char>(green);
        row += static_cast<char>(blue);
        row += static_cast<char>(alpha);
    }
    std::string raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw += row;
    }
    uLongf size = ::compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (::compress(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
                   static_cast<uLong>(raw.size())) != Z_OK) {
        return std::string();
    }
    packed.resize(size);
    std::string png(g_png_signature, g_png_signature_size);
    append_png_chunk(png, "IHDR", header);
    append_png_chunk(png, "IDAT", packed);
    append_png_chunk(png, "IEND", std::string());
    return png;
}

Image generic_application_icon() { return Image{png_of_solid_color(32, 32, 128, 128, 128, 255)}; }

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
