// The shape shared by the fast kernels. Output equals input except for the
// words that get a label, and every such word holds a trigger: a digit, an
// '@', or the start of "www", "ftp" or "http", all bytes that always join a
// word. So a kernel looks for triggers, works out the word around each one,
// and copies everything between labelled words in bulk.
//
// A Scanner looks at one block of 64 bytes (and may read 3 more, for the
// longest trigger) and gives a bit per byte for the trigger candidates and
// the newlines. The kernels differ only in how (a table, SSE2, AVX2). Zero
// bytes change what the bytes around them mean, so they are candidates too:
// a piece that holds one is declined and goes to the reference.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "../byte_classes.h"
#include "../classify_word.h"
#include "kernel.h"

namespace uniform::trigger_scan {

inline constexpr std::size_t block = 64;
inline constexpr std::size_t lookahead = 3;  // "http" reads 3 bytes on

// candidates holds every trigger and zero byte, and may hold some bytes that
// only start like a trigger ("ww", "ft", "ht"), which a vector scanner finds
// more cheaply than the triggers themselves.
struct BlockMasks {
  std::uint64_t candidates = 0;
  std::uint64_t newlines = 0;
};

// What a vector Scanner can also tell about a block, so that words are found
// from bits instead of byte by byte.
struct WordMasks {
  std::uint64_t always = 0;  // letters, '/' and '@': they join in any context
  std::uint64_t colons = 0;
  std::uint64_t commas = 0;
  std::uint64_t stops = 0;
  std::uint64_t spaces = 0;
  std::uint64_t digits = 0;
  std::uint64_t ats = 0;
  std::uint64_t sites = 0;  // where "www", "ftp" or "http" starts
};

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

// A label, padded so that it can be stored with one 8-byte write.
struct Label {
  const char* bytes;  // 8 readable bytes
  std::size_t size;
};

inline constexpr char padded_labels[3][8] = {"SITE", "E-MAIL", "N\xDAMERO"};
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

// Writes the input up to each labelled word, then its label, and the rest
// of the piece at the end.
class Emitter {
 public:
  Emitter(std::string_view piece, bool continues_line, PieceBuffer& out)
      : p_(reinterpret_cast<const unsigned char*>(piece.data())),
        n_(piece.size()),
        continues_line_(continues_line),
        out_(out) {}

  std::size_t copied() const { return copied_; }

  // The word around the trigger at t, found byte by byte.
  void word_at(std::size_t t) {
    if (t < copied_) return;  // inside the word labelled last
    const std::size_t start = start_before(t);
    const std::size_t end = end_after(t + 1);
    label_word(start, end, label_of_triggered(p_ + start, end - start));
  }

  // Where the word that holds p[i] starts, if it started before i.
  std::size_t start_before(std::size_t i) const {
    while (i > copied_ && joins_at(p_, i - 1, continues_line_)) --i;
    return i;
  }

  // The end of the word that p[i - 1] belongs to. The piece ends with a
  // separator, so this stops inside it.
  std::size_t end_after(std::size_t i) const {
    while (joins_at(p_, i, continues_line_)) ++i;
    return i;
  }

  void label_word(std::size_t start, std::size_t end, Label label) {
    const std::size_t run = start - copied_;
    char* to = out_.room(run + copy_slack + sizeof padded_labels[0]);
    copy_run(to, copied_, run);
    std::memcpy(to + run, label.bytes, sizeof padded_labels[0]);
    out_.commit(run + label.size);
    copied_ = end;
  }

  void finish() {
    out_.append(reinterpret_cast<const char*>(p_) + copied_, n_ - copied_);
  }

 private:
  static constexpr std::size_t copy_slack = 16;

  // The bytes between two labels are mostly a few dozen: 16 at a time,
  // inline, beats a call of memcpy, where the input has the bytes to spare.
  void copy_run(char* to, std::size_t from, std::size_t n) const {
    const char* src = reinterpret_cast<const char*>(p_) + from;
    if (n_ - from < n + copy_slack) {
      std::memcpy(to, src, n);
      return;
    }
    for (std::size_t i = 0; i < n; i += copy_slack) {
      std::memcpy(to + i, src + i, copy_slack);
    }
  }

  const unsigned char* p_;
  std::size_t n_;
  bool continues_line_;
  PieceBuffer& out_;
  std::size_t copied_ = 0;  // input before this is already written
};

// The bits from first (inclusive) to last (exclusive) of a block.
inline std::uint64_t bit_range(unsigned first, unsigned last) {
  const std::uint64_t below_last =
      last >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << last) - 1;
  return below_last & (~std::uint64_t{0} << first);
}

// Labels the words around the triggers of one block at p + pos, taking word
// boundaries from the joining bits. Words that reach past the block are
// finished byte by byte. False when the block holds a zero byte.
template <class Scanner>
bool label_block_words(const unsigned char* p, std::size_t pos, std::size_t n,
                       bool continues_line, const BlockMasks& m,
                       Emitter& emit) {
  std::uint64_t candidates = m.candidates;
  if (emit.copied() > pos) {
    const std::size_t done = std::min<std::size_t>(emit.copied() - pos, 64);
    candidates &= ~bit_range(0, static_cast<unsigned>(done));
  }
  if (candidates == 0) return true;
  const WordMasks w = Scanner::words(p + pos);
  // The neighbours that the context rules look at, across the block edges.
  const bool digit_before = pos != 0 && is_digit(p[pos - 1]);
  const bool line_before = pos == 0 ? !continues_line : p[pos - 1] == '\n';
  const std::uint64_t after = p[pos + block];
  const std::uint64_t prev_digit = w.digits << 1 | std::uint64_t{digit_before};
  const std::uint64_t prev_newline =
      m.newlines << 1 | std::uint64_t{line_before};
  const std::uint64_t next_space = w.spaces >> 1 | std::uint64_t{after == ' '}
                                                       << 63;
  const std::uint64_t next_newline =
      m.newlines >> 1 | std::uint64_t{after == '\n'} << 63;
  const std::uint64_t breaks =
      ~(w.always | (w.colons & ~prev_digit & ~prev_newline) |
        (w.commas & ~next_space) | (w.stops & ~next_newline));

  while (candidates != 0) {
    const unsigned r = static_cast<unsigned>(__builtin_ctzll(candidates));
    const Candidate c = candidate_at(p, pos + r, n);
    if (c == Candidate::zero_byte) return false;
    if (c == Candidate::other) {
      candidates &= candidates - 1;
      continue;
    }
    const std::uint64_t before = breaks & bit_range(0, r);
    const std::uint64_t later = breaks & bit_range(r, 64);
    const std::size_t start =
        before != 0 ? pos + 64 - static_cast<unsigned>(__builtin_clzll(before))
                    : emit.start_before(pos);
    const std::size_t end =
        later != 0 ? pos + static_cast<unsigned>(__builtin_ctzll(later))
                   : emit.end_after(pos + block);
    Label label;
    if (before != 0 && later != 0) {
      const std::uint64_t word = bit_range(static_cast<unsigned>(start - pos),
                                           static_cast<unsigned>(end - pos));
      label = (w.sites & word) != 0 ? site
              : (w.ats & word) != 0 ? email
                                    : number;
    } else {
      label = label_of_triggered(p + start, end - start);
    }
    emit.label_word(start, end, label);
    if (later == 0) return true;  // the word runs to the block's end
    candidates &= ~bit_range(0, static_cast<unsigned>(end - pos));
  }
  return true;
}

// The same, a byte at a time, for scanners that give no word bits.
inline bool label_candidates(const unsigned char* p, std::size_t pos,
                             std::size_t n, std::uint64_t candidates,
                             Emitter& emit) {
  for (; candidates != 0; candidates &= candidates - 1) {
    const std::size_t i =
        pos + static_cast<unsigned>(__builtin_ctzll(candidates));
    const Candidate c = candidate_at(p, i, n);
    if (c == Candidate::zero_byte) return false;
    if (c == Candidate::trigger) emit.word_at(i);
  }
  return true;
}

template <class Scanner>
PieceResult normalise(std::string_view piece, bool continues_line,
                      PieceBuffer& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  PieceResult result{false, 0};
  Emitter emit(piece, continues_line, out);
  std::size_t pos = 0;
  for (; pos + block + lookahead <= n; pos += block) {
    const BlockMasks m = Scanner::scan(p + pos);
    result.lines += static_cast<unsigned>(__builtin_popcountll(m.newlines));
    if (m.candidates == 0) continue;
    bool clean;
    if constexpr (requires { Scanner::words(p); }) {
      clean = label_block_words<Scanner>(p, pos, n, continues_line, m, emit);
    } else {
      clean = label_candidates(p, pos, n, m.candidates, emit);
    }
    if (!clean) return result;
  }
  // The last bytes, too few for a block and its look-ahead.
  for (; pos < n; ++pos) {
    const Candidate c = candidate_at(p, pos, n);
    if (c == Candidate::zero_byte) return result;
    if (c == Candidate::trigger) emit.word_at(pos);
    result.lines += p[pos] == '\n';
  }
  emit.finish();
  result.done = true;
  return result;
}

}  // namespace uniform::trigger_scan
