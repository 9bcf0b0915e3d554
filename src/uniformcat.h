// uniformcat: the normaliser as a filter, in the manner of zcat: each file
// in turn, or standard input, normalised to standard output.
#pragma once

#include <string_view>

#include "io/byte_sink.h"

namespace uniform {

// Runs uniformcat with the program's arguments, writing the normalised text
// to out and messages to err. Returns the process exit status.
// usage_name is the command that the help and usage lines show.
int uniformcat(int argc, const char* const* argv, ByteSink& out, ByteSink& err,
               std::string_view usage_name = "uniformcat");

}  // namespace uniform
