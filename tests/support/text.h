#ifndef LUMIVEX_TESTS_SUPPORT_TEXT_H
#define LUMIVEX_TESTS_SUPPORT_TEXT_H

#include <string>

namespace quendra::drovik::lumivex::test {

// `piece` written `times` times in a row: deep nestings, long lines.
std::string repeated(const std::string& piece, int times);

}  // namespace quendra::drovik::lumivex::test

#endif
