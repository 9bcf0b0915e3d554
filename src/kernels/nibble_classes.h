// The bytes that always join a word, as two 16-entry tables that a vector
// byte shuffle can look up: one indexed by a byte's low nibble, one by its
// high nibble. A byte joins when its two entries share a bit. Each bit
// stands for a rectangle of high and low nibbles lying inside the set, and
// the eight rectangles cover it; the check below holds the tables to the
// letter set, so they cannot drift from it.
#pragma once

#include <array>
#include <cstdint>

#include "rules/byte_classes.h"

namespace uniform::nibble_classes {

// Sets of nibbles, a bit each.
constexpr std::uint16_t nibbles(int first, int last) {
  std::uint16_t set = 0;
  for (int i = first; i <= last; ++i) set |= std::uint16_t(1u << i);
  return set;
}

struct Rectangle {
  std::uint16_t high;
  std::uint16_t low;
};

// Bit 3 holds exactly the digits, which the kernels read from it.
inline constexpr unsigned digit_bit = 3;

inline constexpr std::array<Rectangle, 8> rectangles = {{
    {nibbles(4, 4) | nibbles(6, 6), nibbles(1, 15)},   // A-O, a-o
    {nibbles(4, 4) | nibbles(11, 11), nibbles(0, 0)},  // '@', degree sign
    {nibbles(5, 5) | nibbles(7, 7), nibbles(0, 10)},   // P-Z, p-z
    {nibbles(3, 3), nibbles(0, 9)},                    // digits
    {nibbles(12, 12) | nibbles(14, 14),                // accents up to 0xCF
     std::uint16_t(nibbles(0, 4) | nibbles(7, 15))},
    {nibbles(13, 13) | nibbles(15, 15),  // accents from 0xD0
     std::uint16_t(nibbles(1, 6) | nibbles(9, 12))},
    {nibbles(2, 2), nibbles(15, 15)},    // '/'
    {nibbles(10, 10), nibbles(10, 10)},  // feminine ordinal
}};

constexpr std::array<std::uint8_t, 16> table(bool high) {
  std::array<std::uint8_t, 16> t{};
  for (unsigned bit = 0; bit < rectangles.size(); ++bit) {
    const std::uint16_t set = high ? rectangles[bit].high : rectangles[bit].low;
    for (unsigned i = 0; i < 16; ++i) {
      if (set >> i & 1) t[i] = std::uint8_t(t[i] | 1u << bit);
    }
  }
  return t;
}

alignas(16) inline constexpr std::array<std::uint8_t, 16> low_table =
    table(false);
alignas(16) inline constexpr std::array<std::uint8_t, 16> high_table =
    table(true);

constexpr std::uint8_t classes(unsigned b) {
  return low_table[b & 15] & high_table[b >> 4];
}

constexpr bool tables_match_letter_set() {
  for (unsigned b = 0; b < 256; ++b) {
    const bool joins = classes(b) != 0;
    if (joins != (joins_class(static_cast<unsigned char>(b)) == Joins::always))
      return false;
    const bool digit = (classes(b) >> digit_bit & 1) != 0;
    if (digit != (b >= '0' && b <= '9')) return false;
  }
  return true;
}

static_assert(tables_match_letter_set());

}  // namespace uniform::nibble_classes
