#include "base/util.h"

#include <cstdint>
#include <cstring>

namespace quendra {
namespace drovik {
namespace base {
namespace util {

namespace {

// The well-formed character that starts at text[0, length): its byte count
// (1 to 4), or 0 when the bytes there are ill-formed, with *subpart set to
// the length of the maximal subpart (at least 1) that one U+FFFD replaces.
size_t utf8_character(const unsigned char* text, size_t length, size_t* subpart) {
    unsigned char lead = text[0];
    if (lead < 0x80) {
        return 1;
    }
    size_t need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead == 0xE0) {
        need = 3;
        low = 0xA0;  // no overlong form
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xED) {
            high = 0x9F;  // no surrogate
        }
    } else if (lead == 0xF0) {
        need = 4;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF4) {
            high = 0x8F;  // nothing beyond U+10FFFF
        }
    } else {
        *subpart = 1;
        return 0;
    }
    size_t i = 1;
    for (; i < need && i < length; ++i) {
        unsigned char byte = text[i];
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) {
            break;
        }
    }
    if (i == need) {
        return need;
    }
    *subpart = i;
    return 0;
}

}  // namespace

bool is_valid_utf8(const std::string& text) { return is_valid_utf8(text.data(), text.size()); }

bool is_valid_utf8(const char* text, size_t length) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t subpart = 0;
    for (size_t pos = 0; pos < length;) {
        // Runs of ASCII, the common case, eight bytes at a time.
        uint64_t word = 0;
        if (length - pos >= sizeof(word)) {
            std::memcpy(&word, bytes + pos, sizeof(word));
            if ((word & 0x8080808080808080ULL) == 0) {
                pos += sizeof(word);
                continue;
            }
        }
        size_t step = utf8_character(bytes + pos, length - pos, &subpart);
        if (step == 0) {
            return false;
        }
        pos += step;
    }
    return true;
}

std::string to_valid_utf8(const std::string& text) {
    static const char replacement[] = "\xEF\xBF\xBD";
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        size_t subpart = 0;
        size_t step = utf8_character(bytes + pos, text.size() - pos, &subpart);
        if (step == 0) {
            out += replacement;
            pos += subpart;
        } else {
            out.append(text, pos, step);
            pos += step;
        }
    }
    return out;
}

size_t utf8_cut_length(const char* text, size_t length) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t start = length;
    while (start > 0 && length - start < 3 && (bytes[start - 1] & 0xC0) == 0x80) {
        --start;
    }
    if (start == 0) {
        return length;
    }
    unsigned char lead = bytes[start - 1];
    size_t need = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // ASCII, a stray continuation byte or no lead byte at all: nothing was cut.
    if (need == 0) {
        return length;
    }
    return length - (start - 1) < need ? start - 1 : length;
}

}  // namespace util
}  // namespace base
}  // namespace drovik
}  // namespace quendra
