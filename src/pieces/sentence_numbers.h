// "Sentence N\n" for a run of consecutive numbers, counted in decimal in
// place rather than formatted one by one: a corpus has millions of lines.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "kernels/piece_buffer.h"

namespace uniform {

class SentenceNumbers {
 public:
  // The next line written is for sentence after + 1.
  explicit SentenceNumbers(std::uint64_t after = 0) {
    char* end =
        std::to_chars(line_ + prefix, line_ + sizeof line_ - 1, after).ptr;
    *end++ = '\n';
    length_ = static_cast<std::size_t>(end - line_);
  }

  // Appends the lines for the next count sentences. Each is stored as the
  // whole fixed-size line buffer, of which only length_ bytes are kept, in
  // room made once for them all.
  //
  // The lines up to the next multiple of ten differ in their last digit
  // alone, which is written into the output: a digit stored into the line
  // buffer just before the buffer is copied out stalls the copy.
  // A piece holds few enough lines for their room to be had at once.
  void write(PieceBuffer& out, std::uint64_t count) {
    char* const start =
        out.room(static_cast<std::size_t>(count) * sizeof line_);
    char* end = start;
    while (count != 0) {
      increment();
      const std::size_t last = length_ - 2;
      const char first = line_[last];
      const auto run = static_cast<std::size_t>(std::min<std::uint64_t>(
          count, static_cast<std::uint64_t>('9' - first) + 1));
      char line[sizeof line_];
      std::memcpy(line, line_, sizeof line);
      for (std::size_t j = 0; j < run; ++j) {
        std::memcpy(end, line, sizeof line);
        end[last] = static_cast<char>(first + static_cast<char>(j));
        end += length_;
      }
      line_[last] = static_cast<char>(first + static_cast<char>(run - 1));
      count -= run;
    }
    out.commit(static_cast<std::size_t>(end - start));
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

  char line_[32] = "Sentence ";
  std::size_t length_ = 0;
};

}  // namespace uniform
