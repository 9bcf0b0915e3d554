// uniformcat: the normaliser as a filter, in the manner of zcat: each file
// in turn, or standard input, normalised to standard output.
#pragma once

#include "io/byte_sink.h"

namespace uniform {

// Runs uniformcat with the program's arguments, writing the normalised text
// to out and messages to err. Returns the process exit status.
int uniformcat(int argc, const char* const* argv, ByteSink& out, ByteSink& err);

}  // namespace uniform
