// The word rules as the fast kernels apply them to a piece in memory, with
// no zero byte in it: triggers, joining, and the label of a word; in
// Latin-1 text, and in UTF-8 text (Latin1Text and Utf8Text below).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rules/byte_classes.h"
#include "rules/labels.h"
#include "rules/rule_book.h"
#include "rules/utf8_text.h"

namespace uniform::trigger_scan {

using rules::is_digit;

// 1 for the bytes that a site trigger starts with.
inline constexpr std::array<std::uint8_t, 256> site_starts = [] {
  std::array<std::uint8_t, 256> t{};
  for (const std::string_view trigger : rules::site_triggers) {
    t[static_cast<unsigned char>(trigger[0])] = 1;
  }
  return t;
}();

// Whether a site trigger starts at p[i], looking no further than p[n - 1].
inline bool site_at(const unsigned char* p, std::size_t i, std::size_t n) {
  return site_starts[p[i]] != 0 && rules::site_at(p, i, n);
}

// Whether a trigger starts at p[i], looking no further than p[n - 1].
inline bool trigger_at(const unsigned char* p, std::size_t i, std::size_t n) {
  const unsigned char c = p[i];
  if (is_digit(c) || c == static_cast<unsigned char>(rules::at_sign)) {
    return true;
  }
  return site_at(p, i, n);
}

enum class Candidate { other, trigger, zero_byte };

// What the candidate at p[i] is, looking no further than p[n - 1].
inline Candidate candidate_at(const unsigned char* p, std::size_t i,
                              std::size_t n) {
  if (p[i] == 0) return Candidate::zero_byte;
  return trigger_at(p, i, n) ? Candidate::trigger : Candidate::other;
}

// The joining rules for a piece with no zero byte.
inline bool joins_at(const unsigned char* p, std::size_t i,
                     bool continues_line) {
  switch (joins_table[p[i]]) {
    case Joins::always:
      return true;
    case Joins::depends: {
      const rules::ContextRule& rule = rules::context_rule(p[i]);
      if (rule.at == rules::Looks::after) return !rule.separated_by(p[i + 1]);
      // After a newline a byte opens a line, as at the start of a piece
      // that does not continue one.
      if (i == 0) return continues_line;
      return !rule.separated_by(p[i - 1]) && p[i - 1] != '\n';
    }
    default:
      return false;
  }
}

// joins_at for a byte with a byte on either side. Most bytes join or not
// whatever their neighbours, so the branch on the class is nearly always
// the same way.
inline bool joins_between(const unsigned char* p, std::size_t i) {
  const Joins kind = joins_table[p[i]];
  if (kind == Joins::depends) [[unlikely]] {
    return joins_at(p, i, true);
  }
  return kind == Joins::always;
}

// How a fast kernel reads a piece: the joining rules for the byte p[i] of a
// piece of n bytes, and the labels. The triggers, and the bytes
// that the rules look at around a word, are ASCII, so the two encodings
// differ only in the bytes above 0x7F and in that label.
struct Latin1Text {
  static bool joins_at(const unsigned char* p, std::size_t i, std::size_t,
                       bool continues_line) {
    return trigger_scan::joins_at(p, i, continues_line);
  }
  static constexpr const rules::LabelSet& labels = rules::latin1_labels;
};

// Above 0x7F a byte joins as half of a two-byte letter, which may have
// either neighbour as its other half (rules/utf8_text.h). Half of a letter
// at either end of the piece pairs with nothing there: a piece never starts
// or ends inside a letter.
struct Utf8Text {
  static bool joins_at(const unsigned char* p, std::size_t i, std::size_t n,
                       bool continues_line) {
    const unsigned char b = p[i];
    if (b < 0x80) return trigger_scan::joins_at(p, i, continues_line);
    if (utf8::is_continuation(b)) {
      return i != 0 && utf8::is_letter_pair(p[i - 1], b);
    }
    return i + 1 < n && utf8::is_letter_pair(b, p[i + 1]);
  }
  static constexpr const rules::LabelSet& labels = rules::utf8_labels;
};

// Where the word that holds p[i] starts, if it started before i, looking
// no further back than floor. p[i] is in the piece, so the byte after each
// byte looked at is too: the piece's size need not be known.
template <class Text = Latin1Text>
std::size_t word_start(const unsigned char* p, std::size_t i, std::size_t floor,
                       bool continues_line) {
  while (i > floor && Text::joins_at(p, i - 1, i + 1, continues_line)) --i;
  return i;
}

// The label of a word known to hold a trigger.
template <class Text = Latin1Text>
std::string_view label_of_triggered(const unsigned char* w, std::size_t n) {
  bool site = false;
  bool at = false;
  for (std::size_t i = 0; i < n && !site; ++i) {
    site = site_at(w, i, n);
    at |= w[i] == static_cast<unsigned char>(rules::at_sign);
  }
  return Text::labels[static_cast<rules::Label>(
      rules::triggered_label_index(site, at))];
}

}  // namespace uniform::trigger_scan
