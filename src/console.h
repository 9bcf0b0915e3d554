// The error lines the program prints on standard output, and the texts of
// those that are not a file step's (library/file_messages.h); the progress
// lines are made in bulk by sentence_numbers.h.
#pragma once

#include <string_view>

#include "io/byte_writer.h"

namespace uniform {

inline constexpr std::string_view error_prefix = "\tERROR: ";
inline constexpr std::string_view no_input_error =
    "no input file given (usage: uniform FILE)";
inline constexpr std::string_view memory_error = "not enough memory";

// "\tERROR: <text>\n".
inline void write_error_line(ByteWriter& console, std::string_view text) {
  console.write(error_prefix);
  console.write(text);
  console.put('\n');
}

// "\tERROR: <failed> <path>\n", or with ": <reason>" before the newline.
inline void write_error_line(ByteWriter& console, std::string_view failed,
                             std::string_view path, std::string_view reason) {
  console.write(error_prefix);
  console.write(failed);
  console.put(' ');
  console.write(path);
  if (!reason.empty()) {
    console.write(": ");
    console.write(reason);
  }
  console.put('\n');
}

}  // namespace uniform
