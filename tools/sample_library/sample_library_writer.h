#ifndef LUMIVEX_TOOLS_SAMPLE_LIBRARY_WRITER_H
#define LUMIVEX_TOOLS_SAMPLE_LIBRARY_WRITER_H

#include <string>

#include "sample_library.h"

namespace lumivex_sample {

// Writes lumivex.db and picvector.db into `dir` (which ends with '/') through
// the stores' pools. Refuses a directory that holds either file. 0 on
// success; a message in *error otherwise.
int write_sample_library(const SampleLibrary& library, const std::string& dir, std::string* error);

}  // namespace lumivex_sample

#endif
