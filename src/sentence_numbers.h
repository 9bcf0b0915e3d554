// "Sentence N\n" for a run of consecutive numbers, counted in decimal in
// place rather than formatted one by one: a corpus has millions of lines.
#pragma once

#include <cstdint>
#include <cstring>

#include "byte_writer.h"

namespace uniform {

class SentenceNumbers {
 public:
  // Writes the lines for the next count sentences.
  void write(ByteWriter& console, std::uint64_t count) {
    for (; count != 0; --count) {
      increment();
      console.write(line_, length_);
    }
  }

 private:
  static constexpr std::size_t prefix = 9;  // "Sentence "

  // Adds one to the number, which ends just before the newline.
  void increment() {
    std::size_t i = length_ - 1;
    while (i-- > prefix) {
      if (line_[i] != '9') {
        ++line_[i];
        return;
      }
      line_[i] = '0';
    }
    // All nines: one more digit, "1" followed by the zeros.
    std::memmove(line_ + prefix + 1, line_ + prefix, length_ - prefix);
    line_[prefix] = '1';
    ++length_;
  }

  char line_[32] = "Sentence 0\n";
  std::size_t length_ = 11;
};

}  // namespace uniform
