// Byte classes that the fast paths look up instead of applying the word
// rules one test at a time. Derived from the letter set and the rule book,
// so they cannot drift from them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "rules/language_res.h"
#include "rules/rule_book.h"

namespace uniform {

enum class Joins : std::uint8_t {
  never,    // a separator in every context: a piece may be cut after it
  always,   // the letter set and rules::always_joining
  depends,  // rules::context_rules: a neighbouring byte decides
  zero,     // dropped before the rules apply
};

constexpr Joins joins_class(unsigned char b) {
  if (b == 0) return Joins::zero;
  if (letter(static_cast<char>(b)) != 0) return Joins::always;
  for (const char c : rules::always_joining) {
    if (b == static_cast<unsigned char>(c)) return Joins::always;
  }
  if (rules::has_context_rule(b)) return Joins::depends;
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

// A byte whose rule looks at the byte before it is a separator when that
// byte makes it one or it starts a line, and then what follows it does not
// matter: "1:1:1:..." is cut there. continues_line says that data starts
// inside a line.
constexpr bool is_separator_by_the_byte_before(const char* data, std::size_t i,
                                               bool continues_line) {
  const auto b = static_cast<unsigned char>(data[i]);
  if (!rules::looks_before(b)) return false;
  if (i == 0) return !continues_line;
  const auto before = static_cast<unsigned char>(data[i - 1]);
  return rules::context_rule(b).separated_by(before) || before == '\n';
}

}  // namespace uniform
