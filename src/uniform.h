// One run of the normaliser: FILE in, FILE.uniform out.
#pragma once

#include "io/byte_sink.h"

namespace uniform {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;

// Normalises the file at filename into filename + ".uniform", printing the
// progress and error lines to console. Returns the process exit status.
int uniform(const char* filename, ByteSink& console);

}  // namespace uniform
