// Which words of a block get a label, worked out for all 64 bytes at once
// with integer arithmetic on bit masks, one bit per byte.
//
// A word is a run of set bits in the joining mask. Its end is the first byte
// after it that does not join, and that end is where its label is decided:
// by then the whole word has been seen, however many blocks it spans. The
// question "does this run hold a trigger?" is a subtraction: take away the
// run's first bit from a mask that holds the triggers and the run's end.
// The borrow runs up from the start to the first bit it meets, so the end
// bit survives exactly when a trigger stood in the way. A borrow out of the
// top of the block is a word that is still open and holds no trigger yet;
// it goes into the next block's subtraction.
#pragma once

#include <cstdint>

#include "kernels/block_size.h"
#include "rules/labels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace uniform::word_bits {

static_assert(block == 64, "a mask holds a bit for each byte of a block");

// The bytes of one block of 64 by class, a bit each, as a scanner finds them.
struct BlockMasks {
  // Bytes that join a word, colons counted in whatever comes before them:
  // the colon's rule (rules::context_rules) looks back, so it is applied
  // here, on the bits, by the digits and the newlines before it.
  std::uint64_t joins = 0;
  std::uint64_t colons = 0;
  std::uint64_t digits = 0;
  std::uint64_t newlines = 0;
  std::uint64_t ats = 0;
  std::uint64_t sites = 0;  // where "www", "ftp" or "http" starts
};

// What one block leaves to the next.
struct Carry {
  explicit Carry(bool continues_line) : newline_top(continues_line ? 0 : 1) {}

  std::uint64_t joins_top = 0;  // the last byte joins: a word is open
  std::uint64_t digit_top = 0;
  // The byte before is a newline, or the start of a line.
  std::uint64_t newline_top;
  // Borrows: the open word holds no trigger, no site, no '@' yet. Bytes,
  // which a subtraction with borrow sets straight from the flag.
  unsigned char no_trigger = 0;
  unsigned char no_site = 0;
  unsigned char no_at = 0;
};

// After a block that holds no trigger, when no labelled word runs into it:
// only its last byte matters to the next.
inline void skip_block(Carry& c, bool last_joins, bool last_newline) {
  c.joins_top = last_joins;
  c.digit_top = 0;
  c.newline_top = last_newline;
  c.no_trigger = c.no_site = c.no_at = last_joins ? 1 : 0;
}

// Whether a word that holds a trigger runs into the next block.
inline bool labelled_word_open(const Carry& c) {
  return (c.joins_top & ~c.no_trigger) != 0;
}

// x - y - borrow, with the borrow out left in borrow, for any processor.
inline std::uint64_t subtract_portable(std::uint64_t x, std::uint64_t y,
                                       unsigned char& borrow) {
  const std::uint64_t d = x - y;
  const std::uint64_t r = d - borrow;
  borrow = static_cast<unsigned char>((x < y) | (d < borrow));
  return r;
}

// The same, by one subtract with borrow where the processor has it.
inline std::uint64_t subtract(std::uint64_t x, std::uint64_t y,
                              unsigned char& borrow) {
#if defined(__x86_64__)
  unsigned long long r;
  borrow = _subborrow_u64(borrow, x, y, &r);
  return r;
#else
  return subtract_portable(x, y, borrow);
#endif
}

// The words of a block, as bits at the bytes that start or end them.
struct WordMasks {
  std::uint64_t starts = 0;    // first bytes of words
  std::uint64_t labelled = 0;  // ends of words that hold a trigger
  std::uint64_t sites = 0;     // ends of words that hold a site
  std::uint64_t emails = 0;    // ends of words that hold an '@'
};

// The words whose bits mark end.
inline std::uint64_t holding(std::uint64_t marks, std::uint64_t ends,
                             std::uint64_t starts, unsigned char& borrow) {
  return ends & subtract(marks | ends, starts, borrow);
}

inline WordMasks find_words(const BlockMasks& b, Carry& c) {
  const std::uint64_t after_digit = b.digits << 1 | c.digit_top;
  const std::uint64_t after_newline = b.newlines << 1 | c.newline_top;
  const std::uint64_t joins =
      b.joins & ~(b.colons & (after_digit | after_newline));
  const std::uint64_t after_joining = joins << 1 | c.joins_top;
  const std::uint64_t starts = joins & ~after_joining;
  const std::uint64_t ends = ~joins & after_joining;
  WordMasks w;
  w.starts = starts;
  w.labelled = holding(b.digits | b.ats | b.sites, ends, starts, c.no_trigger);
  w.sites = holding(b.sites, ends, starts, c.no_site);
  w.emails = holding(b.ats, ends, starts, c.no_at);
  c.joins_top = joins >> 63;
  c.digit_top = b.digits >> 63;
  c.newline_top = b.newlines >> 63;
  return w;
}

// Which label the word ending at bit e gets, as an index into a
// rules::LabelSet.
inline unsigned label_index(const WordMasks& w, unsigned e) {
  return rules::triggered_label_index(static_cast<unsigned>(w.sites >> e & 1),
                                      static_cast<unsigned>(w.emails >> e & 1));
}

}  // namespace uniform::word_bits
