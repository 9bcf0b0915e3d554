// The lines the program prints on standard output.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

#include "byte_writer.h"

namespace uniform {

// "Sentence %d\n", printed once for every line read.
inline void write_sentence_line(ByteWriter& console, std::uint64_t number) {
  char line[32] = "Sentence ";
  char* end = std::to_chars(line + 9, line + sizeof line - 1, number).ptr;
  *end++ = '\n';
  console.write(line, static_cast<std::size_t>(end - line));
}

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
