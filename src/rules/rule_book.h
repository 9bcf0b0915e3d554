// The word rules, written once: the triggers of the word classes, the
// bytes that join a word whatever their neighbours, and the bytes that
// join only in context, with the neighbour each looks at. Every scanner
// derives its rules from here, or holds its own form of them to this by a
// compile-time check, as the letter set (language_res.h) is held.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace uniform::rules {

// A decimal digit: the only bytes that make a word a number.
constexpr bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }

// A word that holds one of these is a site.
inline constexpr std::array<std::string_view, 3> site_triggers = {"www", "ftp",
                                                                  "http"};
// Else, a word that holds it is an e-mail address.
inline constexpr char at_sign = '@';
// Else, a word that holds a digit is a number.

// The bytes beyond the first that the longest site trigger reads.
inline constexpr std::size_t trigger_lookahead = [] {
  std::size_t longest = 0;
  for (const std::string_view t : site_triggers) {
    longest = t.size() > longest ? t.size() : longest;
  }
  return longest - 1;
}();

// Whether a trigger can start with b.
constexpr bool starts_trigger(unsigned char b) {
  if (is_digit(b) || b == static_cast<unsigned char>(at_sign)) return true;
  for (const std::string_view t : site_triggers) {
    if (b == static_cast<unsigned char>(t[0])) return true;
  }
  return false;
}

// Whether a site trigger starts at p[i], looking no further than p[n - 1].
constexpr bool site_at(const unsigned char* p, std::size_t i, std::size_t n) {
  for (const std::string_view t : site_triggers) {
    if (p[i] != static_cast<unsigned char>(t[0]) || n - i < t.size()) continue;
    std::size_t k = 1;
    while (k < t.size() && p[i + k] == static_cast<unsigned char>(t[k])) ++k;
    if (k == t.size()) return true;
  }
  return false;
}

// Bytes beside the letter set that join a word whatever their neighbours.
inline constexpr std::array<char, 2> always_joining = {'/', at_sign};

// Which neighbour a byte's rule looks at.
enum class Looks {
  // The byte before it. At the start of a line there is none, and the byte
  // is a separator there.
  before,
  // The byte after it. A line ends with its newline, so there always is
  // one.
  after,
};

// A byte that joins a word unless its neighbour makes it a separator:
// a digit there (digit), or the byte neighbour.
struct ContextRule {
  char byte;
  Looks at;
  bool digit;
  char neighbour;

  constexpr bool separated_by(unsigned char b) const {
    return digit ? is_digit(b) : b == static_cast<unsigned char>(neighbour);
  }
};

inline constexpr std::array<ContextRule, 3> context_rules = {{
    // "12:30" is two numbers; "Nota:" one word.
    {':', Looks::before, true, '\0'},
    // "1,5" is one word; "1, 5" two.
    {',', Looks::after, false, ' '},
    // Only the full stop that ends the line is left out of the word.
    {'.', Looks::after, false, '\n'},
}};

// Where b's rule stands in context_rules; context_rules.size() when its
// neighbours do not matter.
constexpr std::size_t rule_index(unsigned char b) {
  std::size_t i = 0;
  while (i < context_rules.size() &&
         b != static_cast<unsigned char>(context_rules[i].byte)) {
    ++i;
  }
  return i;
}

// Whether b joins only in context.
constexpr bool has_context_rule(unsigned char b) {
  return rule_index(b) != context_rules.size();
}

// The rule of b, which must have one.
constexpr const ContextRule& context_rule(unsigned char b) {
  return context_rules[rule_index(b)];
}

// Whether b's rule looks at the byte before it.
constexpr bool looks_before(unsigned char b) {
  return has_context_rule(b) && context_rule(b).at == Looks::before;
}

// How many rules look at each neighbour.
constexpr std::size_t rules_looking(Looks at) {
  std::size_t n = 0;
  for (const ContextRule& r : context_rules) n += r.at == at;
  return n;
}

// The rules that look at one neighbour, for the scanners that apply each
// as a step of its own.
template <Looks at>
constexpr std::array<ContextRule, rules_looking(at)> rules_that_look() {
  std::array<ContextRule, rules_looking(at)> out{};
  std::size_t n = 0;
  for (const ContextRule& r : context_rules) {
    if (r.at == at) out[n++] = r;
  }
  return out;
}

}  // namespace uniform::rules
