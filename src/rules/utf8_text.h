// UTF-8 text under the same rules as Latin-1: each character U+0000 to
// U+00FF is the Latin-1 byte of that value, and every other character, and
// every byte that is not part of a well-formed sequence, is a separator that
// is kept as it is.
//
// Only the two-byte sequences led by 0xC2 and 0xC3 encode U+0080 to U+00FF,
// and a lead byte is never a continuation byte, so such a pair is a
// character wherever it stands; the rules never need to decode anything
// else. The bytes the rules look at around a word (digits, the space, the
// newline, ':' ',' '.') are ASCII, which UTF-8 never uses inside a sequence.
#pragma once

#include <cstdint>
#include <string_view>

#include "rules/byte_classes.h"
#include "rules/rule_book.h"

namespace uniform::utf8 {

constexpr bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// A lead byte of a character in U+0080..U+00FF.
constexpr bool is_latin1_lead(unsigned char b) {
  return b == 0xC2 || b == 0xC3;
}

// The Latin-1 byte that lead and cont encode; they must be a Latin-1 lead
// and a continuation byte.
constexpr unsigned char latin1_of(unsigned char lead, unsigned char cont) {
  return static_cast<unsigned char>((lead & 0x1F) << 6 | (cont & 0x3F));
}

// The UTF-8 bytes of a Latin-1 byte of 0x80 and above.
constexpr unsigned char lead_of(unsigned char latin1) {
  return static_cast<unsigned char>(0xC0 | latin1 >> 6);
}
constexpr unsigned char continuation_of(unsigned char latin1) {
  return static_cast<unsigned char>(0x80 | (latin1 & 0x3F));
}

// What the reading above rests on: every byte that a rule names is ASCII.
constexpr bool rules_name_ascii_only() {
  for (const std::string_view t : rules::site_triggers) {
    for (const char c : t) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
  }
  for (const rules::ContextRule& r : rules::context_rules) {
    if (static_cast<unsigned char>(r.byte) >= 0x80 ||
        static_cast<unsigned char>(r.neighbour) >= 0x80) {
      return false;
    }
  }
  for (const char c : rules::always_joining) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return static_cast<unsigned char>(rules::at_sign) < 0x80;
}
static_assert(rules_name_ascii_only());

// Whether lead and cont, two bytes in a row, are a two-byte letter of the
// set: the only bytes above 0x7F that join a word in UTF-8 text.
constexpr bool is_letter_pair(unsigned char lead, unsigned char cont) {
  return is_latin1_lead(lead) && is_continuation(cont) &&
         joins_table[latin1_of(lead, cont)] == Joins::always;
}

// The leads, and the bytes a lead could be mistaken for (one bit away from
// it, or the same but for the top bit): what the compile-time checks of the
// kernels' pair look-ups go through, each with every byte after it.
inline constexpr unsigned char lead_lookalikes[] = {
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC6, 0xCA, 0xD2, 0xE2, 0x82, 0x42, 0x43};

}  // namespace uniform::utf8
