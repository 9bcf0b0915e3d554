// Counting the newlines of the input, which every byte read goes through:
// one way for every processor, and one in the widest registers for those
// that have them, the choice made once when the program first counts.
#pragma once

#include <cstddef>
#include <span>

namespace uniform {

struct NewlineCounter {
  const char* name;
  std::size_t (*count)(const char* data, std::size_t n);
};

// The counters that this processor runs, the portable one first.
std::span<const NewlineCounter> newline_counters();

// The newline bytes in data[0, n), by the last of them.
std::size_t count_newlines(const char* data, std::size_t n);

}  // namespace uniform
