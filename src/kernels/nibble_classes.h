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
#include "rules/utf8_text.h"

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
    if (digit != rules::is_digit(static_cast<unsigned char>(b))) return false;
  }
  return true;
}

static_assert(tables_match_letter_set());

// Two-byte letters of UTF-8 text, by the same tables. A pair's Latin-1 value
// (utf8::latin1_of) has the low nibble of its second byte, and a high
// nibble that the lead and the second byte's high nibble give: for each
// lead, a table indexed by that high nibble holds the high-nibble entry of
// the value, and nothing where the second byte is not a continuation byte
// (high nibble 8 to 11). Looked up with low_table by the second byte's low
// nibble, they share a bit exactly when the pair is a letter of the set.
constexpr std::array<std::uint8_t, 16> pair_high_table(unsigned char lead) {
  std::array<std::uint8_t, 16> t{};
  for (unsigned h = 8; h < 12; ++h) {
    t[h] =
        high_table[utf8::latin1_of(lead, static_cast<unsigned char>(h << 4)) >>
                   4];
  }
  return t;
}

alignas(16) inline constexpr std::array<std::uint8_t, 16> c2_high_table =
    pair_high_table(0xC2);
alignas(16) inline constexpr std::array<std::uint8_t, 16> c3_high_table =
    pair_high_table(0xC3);

// What the kernel's look-up gives for a lead and the byte after it.
constexpr std::uint8_t pair_classes(unsigned lead, unsigned next) {
  const std::uint8_t high = lead == 0xC2   ? c2_high_table[next >> 4]
                            : lead == 0xC3 ? c3_high_table[next >> 4]
                                           : 0;
  return high & low_table[next & 15];
}

// Each lead, and each byte a lead could be mistaken for, before every byte.
constexpr bool pair_tables_match_letter_set() {
  for (const unsigned char lead : utf8::lead_lookalikes) {
    for (unsigned next = 0; next < 256; ++next) {
      const auto b = static_cast<unsigned char>(next);
      if ((pair_classes(lead, next) != 0) != utf8::is_letter_pair(lead, b)) {
        return false;
      }
    }
  }
  return true;
}

static_assert(pair_tables_match_letter_set());

}  // namespace uniform::nibble_classes
