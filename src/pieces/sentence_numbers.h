// "Sentence N\n" for a run of consecutive numbers, counted in decimal in
// place rather than formatted one by one: a corpus has millions of lines.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>

#include "io/piece_buffer.h"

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
  // whole fixed-size line buffer, of which only length_ bytes are kept.
  void write(PieceBuffer& out, std::uint64_t count) {
    for (; count != 0; --count) {
      increment();
      std::memcpy(out.room(sizeof line_), line_, sizeof line_);
      out.commit(length_);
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

  char line_[32] = "Sentence ";
  std::size_t length_ = 0;
};

}  // namespace uniform
