#ifndef LUMIVEX_TESTS_SUPPORT_FILE_CONTENTS_H
#define LUMIVEX_TESTS_SUPPORT_FILE_CONTENTS_H

#include <string>

namespace quendra::drovik::lumivex::test {

// The bytes of a file; "" when it cannot be read.
std::string file_contents(const std::string& path);

// Writes the bytes as the whole file, making missing folders above it.
void put_file(const std::string& path, const std::string& data);

}  // namespace quendra::drovik::lumivex::test

#endif
