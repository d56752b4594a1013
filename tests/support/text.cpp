/*
 * Reserves the final size once, then appends; zero or negative `times` gives an empty string.
 */
#include "support/text.h"

namespace quendra::drovik::lumivex::test {

std::string repeated(const std::string& piece, int times) {
    std::string text;
    text.reserve(piece.size() * static_cast<size_t>(times > 0 ? times : 0));
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

}  // namespace quendra::drovik::lumivex::test
