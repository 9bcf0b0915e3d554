// What the fast kernels share for the words around triggers, found byte by
// byte: the table kernel for every block, the vector kernels for the last
// bytes of a piece (finish_bytes). The word rules that they all apply are
// in word_rules.h, and the writing of the output in emitters.h.
//
// Output equals input except for the words that get a label, and every
// such word holds a trigger: a digit, an '@', or the start of "www", "ftp"
// or "http", all bytes that always join a word. So the words around the
// triggers are worked out, and everything between labelled words is copied
// in bulk.
//
// The table kernel's loop is here too. Its Scanner looks at one block of 64
// bytes (and may read 3 more, for the longest trigger) and gives a bit per
// byte for the trigger candidates. Zero bytes change what the bytes around
// them mean, so they are candidates too: a piece that holds one is declined
// and goes to the reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kernels/block_size.h"
#include "kernels/emitters.h"
#include "kernels/kernel.h"
#include "kernels/word_rules.h"

namespace uniform::trigger_scan {

inline constexpr std::size_t lookahead = rules::trigger_lookahead;

// The words around the candidates, found byte by byte. candidates holds
// every trigger and zero byte, and may hold some bytes that only start like
// a trigger.
template <class Emitter>
bool label_candidates(const unsigned char* p, std::size_t pos, std::size_t n,
                      std::uint64_t candidates, Emitter& emit) {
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
template <class Emitter>
bool finish_bytes(const unsigned char* p, std::size_t pos, std::size_t n,
                  Emitter& emit) {
  for (; pos < n; ++pos) {
    const Candidate c = candidate_at(p, pos, n);
    if (c == Candidate::zero_byte) return false;
    if (c == Candidate::trigger) emit.word_at(pos);
  }
  emit.finish();
  return true;
}

// False: declined. Text is how the bytes are read (word_rules.h): the
// candidates are ASCII in either encoding.
template <class Scanner, class Text = Latin1Text>
bool normalise(std::string_view piece, bool continues_line, PieceBuffer& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  AppendEmitter<Text> emit(piece, continues_line, out);
  std::size_t pos = 0;
  for (; pos + block + lookahead <= n; pos += block) {
    if (!label_candidates(p, pos, n, Scanner::candidates(p + pos), emit)) {
      return false;
    }
  }
  return finish_bytes(p, pos, n, emit);
}

}  // namespace uniform::trigger_scan
