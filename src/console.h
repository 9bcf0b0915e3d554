// The error lines the program prints on standard output; the progress
// lines are made in bulk by sentence_numbers.h.
#pragma once

#include <string_view>

#include "io/byte_writer.h"

namespace uniform {

// "\tERROR: <what> <path><detail>\n".
inline void write_error_line(ByteWriter& console, std::string_view what,
                             std::string_view path,
                             std::string_view detail = {}) {
  console.write("\tERROR: ");
  console.write(what);
  console.put(' ');
  console.write(path);
  console.write(detail);
  console.put('\n');
}

}  // namespace uniform
