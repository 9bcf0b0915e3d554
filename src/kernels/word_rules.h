// The word rules as the fast kernels apply them to a piece in memory, with
// no zero byte in it: triggers, joining, and the label of a word.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rules/byte_classes.h"
#include "rules/classify_word.h"

namespace uniform::trigger_scan {

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Whether a trigger starts at p[i], looking no further than p[n - 1].
inline bool trigger_at(const unsigned char* p, std::size_t i, std::size_t n) {
  const unsigned char c = p[i];
  if (is_digit(c) || c == '@') return true;
  const std::size_t left = n - i;
  if (c == 'w') return left >= 3 && p[i + 1] == 'w' && p[i + 2] == 'w';
  if (c == 'f') return left >= 3 && p[i + 1] == 't' && p[i + 2] == 'p';
  if (c == 'h') {
    return left >= 4 && p[i + 1] == 't' && p[i + 2] == 't' && p[i + 3] == 'p';
  }
  return false;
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
    case Joins::depends:
      // After a newline a colon opens a line, as at the start of a piece
      // that does not continue one.
      if (p[i] == ':') {
        return i == 0 ? continues_line
                      : !is_digit(p[i - 1]) && p[i - 1] != '\n';
      }
      if (p[i] == ',') return p[i + 1] != ' ';
      return p[i + 1] != '\n';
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

// Where the word that holds p[i] starts, if it started before i, looking
// no further back than floor.
inline std::size_t word_start(const unsigned char* p, std::size_t i,
                              std::size_t floor, bool continues_line) {
  while (i > floor && joins_at(p, i - 1, continues_line)) --i;
  return i;
}

// A label, padded so that it can be stored with one 8-byte write.
struct Label {
  const char* bytes;  // 8 readable bytes
  std::size_t size;
};

inline constexpr std::size_t label_store = 8;
inline constexpr char padded_labels[3][label_store] = {"SITE", "E-MAIL",
                                                       "N\xDAMERO"};
inline constexpr Label site{padded_labels[0], site_label.size()};
inline constexpr Label email{padded_labels[1], email_label.size()};
inline constexpr Label number{padded_labels[2], number_label.size()};

// The label of a word known to hold a trigger: without a site or an '@' in
// it, the trigger was a digit.
inline Label label_of_triggered(const unsigned char* w, std::size_t n) {
  bool at = false;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = w[i];
    if ((c == 'w' || c == 'f' || c == 'h') && trigger_at(w, i, n)) {
      return site;
    }
    at |= c == '@';
  }
  return at ? email : number;
}

}  // namespace uniform::trigger_scan
