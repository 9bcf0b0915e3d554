// The bytes that always join a word, by byte arithmetic: SSE2 has no byte
// shuffle to look them up in two nibble tables (nibble_classes.h). The
// arithmetic is written once over lanes of bytes, so that the check below
// runs the very steps the SSE2 kernel runs, on a scalar model of its
// instructions, for every byte, against the letter set.
#pragma once

#include <cstdint>

#include "rules/byte_classes.h"
#include "rules/utf8_text.h"

namespace uniform::sse2_letters {

// lo <= v <= hi, unsigned, by one subtraction and one signed compare, for
// ranges of fewer than 256 values: moved down by lo + 128, the range starts
// at -128 and holds hi - lo + 1 values.
constexpr std::uint8_t range_shift(unsigned char lo) {
  return static_cast<std::uint8_t>(lo + 128);
}
constexpr std::int8_t range_limit(unsigned char lo, unsigned char hi) {
  return static_cast<std::int8_t>(-128 + (hi - lo + 1));
}

// Lanes holds bytes as masks, 0xFF where a test holds, with eq, in_range,
// set_bits and clear_bits against a constant, and_not(a, b) for a & ~b, and
// | between masks.
template <class Lanes>
constexpr typename Lanes::Bytes digits(const Lanes& l,
                                       const typename Lanes::Bytes& v) {
  return l.in_range(v, '0', '9');
}

// Digits; ASCII letters, either case once the 0x20 bit is set; 0xAA, 0xB0,
// '@' and '/'; and the accented letters, from 0xC0 to 0xDC once clearing the
// 0x20 bit has folded the small ones onto the capitals (no byte below 0xC0
// folds into that range), but for the gaps among them.
template <class Lanes>
constexpr typename Lanes::Bytes joins_always(const Lanes& l,
                                             const typename Lanes::Bytes& v) {
  using Bytes = typename Lanes::Bytes;
  const Bytes ascii = l.in_range(l.set_bits(v, 0x20), 'a', 'z');
  const Bytes folded = l.clear_bits(v, 0x20);
  const Bytes accents = l.in_range(folded, 0xC0, 0xDC);
  const Bytes gaps = l.in_range(folded, 0xC5, 0xC6) | l.eq(folded, 0xD0) |
                     l.in_range(folded, 0xD7, 0xD8);
  const Bytes signs =
      l.eq(v, 0xAA) | l.eq(v, 0xB0) | l.eq(v, '@') | l.eq(v, '/');
  return digits(l, v) | ascii | l.and_not(accents, gaps) | signs;
}

// The bytes of lead that start a two-byte letter of the set in UTF-8 text,
// next holding the byte after each. After 0xC3 the pair stands for next +
// 0x40, so the accented letters are joins_always's, 0x40 lower: next, the
// 0x20 bit cleared, from 0x80 to 0x9C but for the gaps, which takes in
// continuation bytes only. After 0xC2 it stands for next itself, where only
// 0xAA and 0xB0 are letters.
template <class Lanes>
constexpr typename Lanes::Bytes pair_letters(
    const Lanes& l, const typename Lanes::Bytes& lead,
    const typename Lanes::Bytes& next) {
  using Bytes = typename Lanes::Bytes;
  const Bytes folded = l.clear_bits(next, 0x20);
  const Bytes accents = l.in_range(folded, 0x80, 0x9C);
  const Bytes gaps = l.in_range(folded, 0x85, 0x86) | l.eq(folded, 0x90) |
                     l.in_range(folded, 0x97, 0x98);
  const Bytes signs = l.eq(next, 0xAA) | l.eq(next, 0xB0);
  return (l.and_not(accents, gaps) & l.eq(lead, 0xC3)) |
         (signs & l.eq(lead, 0xC2));
}

// What each SSE2 instruction that the kernel uses does to one byte.
struct ScalarLanes {
  struct Bytes {
    std::uint8_t b;
    constexpr Bytes operator|(Bytes o) const {  // por
      return {static_cast<std::uint8_t>(b | o.b)};
    }
    constexpr Bytes operator&(Bytes o) const {  // pand
      return {static_cast<std::uint8_t>(b & o.b)};
    }
  };
  static constexpr Bytes mask(bool holds) {
    return {static_cast<std::uint8_t>(holds ? 0xFF : 0x00)};
  }

  constexpr Bytes eq(Bytes v, unsigned char c) const {  // pcmpeqb
    return mask(v.b == c);
  }
  constexpr Bytes set_bits(Bytes v, unsigned char c) const {  // por
    return {static_cast<std::uint8_t>(v.b | c)};
  }
  constexpr Bytes clear_bits(Bytes v, unsigned char c) const {  // pandn
    return {static_cast<std::uint8_t>(v.b & ~c)};
  }
  constexpr Bytes and_not(Bytes a, Bytes b) const {  // pandn
    return {static_cast<std::uint8_t>(a.b & ~b.b)};
  }
  // psubb, which wraps, then pcmpgtb, which compares signed bytes.
  constexpr Bytes in_range(Bytes v, unsigned char lo, unsigned char hi) const {
    const auto moved = static_cast<std::int8_t>(
        static_cast<std::uint8_t>(v.b - range_shift(lo)));
    return mask(moved < range_limit(lo, hi));
  }
};

constexpr bool matches_letter_set() {
  constexpr ScalarLanes lanes;
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const ScalarLanes::Bytes v{byte};
    const bool joins = joins_class(byte) == Joins::always;
    if (joins_always(lanes, v).b != ScalarLanes::mask(joins).b) return false;
    const bool digit = rules::is_digit(byte);
    if (digits(lanes, v).b != ScalarLanes::mask(digit).b) return false;
  }
  return true;
}

static_assert(matches_letter_set());

// Each lead, and each byte a lead could be mistaken for, before every byte.
constexpr bool pairs_match_letter_set() {
  constexpr ScalarLanes lanes;
  for (const unsigned char lead : utf8::lead_lookalikes) {
    for (unsigned next = 0; next < 256; ++next) {
      const auto b = static_cast<unsigned char>(next);
      if (pair_letters(lanes, ScalarLanes::Bytes{lead}, ScalarLanes::Bytes{b})
              .b != ScalarLanes::mask(utf8::is_letter_pair(lead, b)).b) {
        return false;
      }
    }
  }
  return true;
}

static_assert(pairs_match_letter_set());

}  // namespace uniform::sse2_letters
