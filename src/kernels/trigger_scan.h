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
#include <string_view>

#include "emitters.h"
#include "kernel.h"
#include "word_rules.h"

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

// The bits from first (inclusive) to last (exclusive) of a block.
inline std::uint64_t bit_range(unsigned first, unsigned last) {
  const std::uint64_t below_last =
      last >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << last) - 1;
  return below_last & (~std::uint64_t{0} << first);
}

// The bytes of a block at which a word ends: those that do not join, the
// context rules applied across the block's edges too.
inline std::uint64_t word_breaks(const unsigned char* p, std::size_t pos,
                                 bool continues_line, const BlockMasks& m,
                                 const WordMasks& w) {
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
  return ~(w.always | (w.colons & ~prev_digit & ~prev_newline) |
           (w.commas & ~next_space) | (w.stops & ~next_newline));
}

// Labels the words around the triggers of the block at p + pos, taking word
// boundaries from the joining bits. Words that reach past the block are
// finished byte by byte. False when the block holds a zero byte.
template <class Scanner>
bool label_block_words(const unsigned char* p, std::size_t pos, std::size_t n,
                       bool continues_line, const BlockMasks& m,
                       BlockEmitter& emit) {
  std::uint64_t candidates = m.candidates;
  if (emit.copied() > pos) {
    const std::size_t done = std::min<std::size_t>(emit.copied() - pos, 64);
    candidates &= ~bit_range(0, static_cast<unsigned>(done));
  }
  if (candidates == 0) return true;
  const WordMasks w = Scanner::words(p + pos);
  const std::uint64_t breaks = word_breaks(p, pos, continues_line, m, w);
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
                             AppendEmitter& emit) {
  for (; candidates != 0; candidates &= candidates - 1) {
    const std::size_t i =
        pos + static_cast<unsigned>(__builtin_ctzll(candidates));
    const Candidate c = candidate_at(p, i, n);
    if (c == Candidate::zero_byte) return false;
    if (c == Candidate::trigger) emit.word_at(i);
  }
  return true;
}

// The last bytes of a piece, too few for a block and its look-ahead.
inline bool finish_bytes(const unsigned char* p, std::size_t pos, std::size_t n,
                         AppendEmitter& emit, PieceResult& result) {
  for (; pos < n; ++pos) {
    const Candidate c = candidate_at(p, pos, n);
    if (c == Candidate::zero_byte) return false;
    if (c == Candidate::trigger) emit.word_at(pos);
    result.lines += p[pos] == '\n';
  }
  emit.finish();
  return true;
}

template <class Scanner>
PieceResult normalise(std::string_view piece, bool continues_line,
                      PieceBuffer& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  PieceResult result{false, 0};
  constexpr bool word_bits = requires { Scanner::words(p); };
  std::size_t pos = 0;
  std::size_t copied = 0;
  if constexpr (word_bits) {
    BlockEmitter emit(piece, continues_line, out);
    for (; pos + block + lookahead <= n; pos += block) {
      const BlockMasks m = Scanner::scan(p + pos);
      result.lines += static_cast<unsigned>(__builtin_popcountll(m.newlines));
      emit.begin_block(pos);
      if (m.candidates != 0 &&
          !label_block_words<Scanner>(p, pos, n, continues_line, m, emit)) {
        return result;
      }
    }
    copied = emit.hand_over();
  } else {
    AppendEmitter emit(piece, continues_line, out);
    for (; pos + block + lookahead <= n; pos += block) {
      const BlockMasks m = Scanner::scan(p + pos);
      result.lines += static_cast<unsigned>(__builtin_popcountll(m.newlines));
      if (!label_candidates(p, pos, n, m.candidates, emit)) return result;
    }
    copied = emit.copied();
  }
  AppendEmitter tail(piece, continues_line, out, copied);
  result.done = finish_bytes(p, pos, n, tail, result);
  return result;
}

}  // namespace uniform::trigger_scan
