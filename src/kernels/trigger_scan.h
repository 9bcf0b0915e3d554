// The shape shared by the fast kernels. Output equals input except for the
// words that get a label, and every such word holds a trigger: a digit, an
// '@', or the start of "www", "ftp" or "http", all bytes that always join a
// word. So a kernel looks for triggers, works out the word around each one,
// and copies everything between labelled words in bulk.
//
// A Finder scans forward for the next trigger; the kernels differ only in
// how (a table, SSE2, AVX2). It also counts the newlines it passes and
// reports zero bytes, which change what the bytes around them mean: a piece
// that holds one is declined and goes to the reference.
#pragma once

#include <cstddef>
#include <string_view>

#include "../byte_classes.h"
#include "../classify_word.h"
#include "kernel.h"

namespace uniform::trigger_scan {

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Whether a trigger starts at p[i]; p must hold at least 3 bytes after i or
// end with a newline before them (which no trigger spells).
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

// Where a scan of the Finder stopped.
struct Stop {
  std::size_t at;    // a trigger's position, or n when none is left
  bool zero_byte;    // a zero byte was met: decline the piece
};

template <class Finder>
PieceResult normalise(std::string_view piece, bool continues_line,
                      PieceBuffer& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  PieceResult result{false, 0};
  std::size_t copied = 0;  // input before this is already written
  std::size_t from = 0;
  for (;;) {
    const Stop stop = Finder::find(p, from, n, result.lines);
    if (stop.zero_byte) return result;
    if (stop.at == n) break;
    std::size_t start = stop.at;
    while (start > copied && joins_at(p, start - 1, continues_line)) --start;
    std::size_t end = stop.at + 1;
    while (joins_at(p, end, continues_line)) ++end;  // the last byte stops it
    out.append(piece.data() + copied, start - copied);
    const std::string_view label = label_for(piece.substr(start, end - start));
    out.append(label.data(), label.size());
    copied = end;
    from = end;
  }
  out.append(piece.data() + copied, n - copied);
  result.done = true;
  return result;
}

}  // namespace uniform::trigger_scan
