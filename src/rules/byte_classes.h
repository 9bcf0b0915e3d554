// Byte classes that the fast paths look up instead of applying the word
// rules one test at a time. Derived from the letter set, so they cannot
// drift from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "rules/language_res.h"

namespace uniform {

enum class Joins : std::uint8_t {
  never,    // a separator in every context: a piece may be cut after it
  always,   // the letter set, '/' and '@'
  depends,  // ':' ',' '.': the neighbouring bytes decide
  zero,     // dropped before the rules apply
};

constexpr Joins joins_class(unsigned char b) {
  if (b == 0) return Joins::zero;
  if (letter(static_cast<char>(b)) != 0 || b == '/' || b == '@') {
    return Joins::always;
  }
  if (b == ':' || b == ',' || b == '.') return Joins::depends;
  return Joins::never;
}

inline constexpr std::array<Joins, 256> joins_table = [] {
  std::array<Joins, 256> t{};
  for (std::size_t b = 0; b < t.size(); ++b)
    t[b] = joins_class(static_cast<unsigned char>(b));
  return t;
}();

// A separator whatever its neighbours, and a byte that no rule looks past:
// the newline, the space and the like.
constexpr bool is_hard_separator(unsigned char b) {
  return joins_table[b] == Joins::never;
}

}  // namespace uniform
