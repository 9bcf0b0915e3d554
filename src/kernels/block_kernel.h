// The shape of the vector kernels: a scanner turns each block of 64 bytes
// into bit masks (see word_bits.h), integer arithmetic on them finds the
// words that get a label, and the block is copied whole with the labels
// written over it. Inside the blocks, branches go by blocks and labels,
// never by single bytes: chiefly one a block (does it hold a trigger, or is
// a labelled word open?), then one a label, and a rare one for a word that
// started in a block that was skipped.
//
// A scanner reads up to 3 bytes past the block, for the longest trigger,
// and notes the zero bytes it sees: they change what the bytes around them
// mean, so a piece that holds one is declined and goes to the reference.
// The last bytes of the piece, too few for a block and the copy after a
// label, go byte by byte, with a branch on each.
//
// The same loop reads UTF-8 text (rules/utf8_text.h) as it stands, with no
// translation to Latin-1: the triggers, and every byte that the rules look
// at around a word, are ASCII, so only the joining mask differs (a byte
// above 0x7F joins as half of a two-byte letter) and the number's label.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kernels/block_output.h"
#include "kernels/block_size.h"
#include "kernels/emitters.h"
#include "kernels/kernel.h"
#include "kernels/trigger_scan.h"
#include "kernels/word_bits.h"

namespace uniform::block_kernel {

// What a scanner finds first in every block, cheaply.
struct TriggerMasks {
  std::uint64_t triggers = 0;  // with bytes that merely start like a site
  bool maybe_sites = false;    // "ww", "ft" or "ht" is there
};

// What normalise() asks of a scanner. It is made afresh for each piece.
template <class S>
concept BlockScanner = std::default_initializable<S> &&
    requires(S s, const S cs, const unsigned char* p, bool maybe_sites,
             char* to, const char* from) {
  // The first look at the block at p, for every block.
  { s.triggers(p) } -> std::same_as<TriggerMasks>;
  // Every mask, for the blocks that the first look does not settle.
  { cs.masks(p, maybe_sites) } -> std::same_as<word_bits::BlockMasks>;
  // Whether any block looked at held a zero byte.
  { cs.saw_zero() } -> std::same_as<bool>;
  S::copy64(to, from);  // see block_output.h
};

// A scanner that reads UTF-8 text too: the masks of a block in which a byte
// above 0x7F joins only as half of a two-byte letter of the set. On entry
// lead_top says that the byte before the block leads such a letter, whose
// second half is then the block's first byte; on return it says the same
// of the block's last byte.
template <class S>
concept Utf8BlockScanner = BlockScanner<S> &&
    requires(const S cs, const unsigned char* p, bool maybe_sites,
             std::uint64_t& lead_top) {
  {
    cs.utf8_masks(p, maybe_sites, lead_top)
    } -> std::same_as<word_bits::BlockMasks>;
};

// The encoding policies: what the loop does differently by the text's
// encoding, a block's masks, whether the last byte of a block that is only
// copied joins, the word rules byte by byte, and the labels.
struct Latin1Policy {
  using Text = trigger_scan::Latin1Text;
  static constexpr const auto& labels = Text::labels.padded;
  static constexpr const auto& label_sizes = Text::labels.sizes;

  template <BlockScanner Scanner>
  word_bits::BlockMasks masks(const Scanner& scanner, const unsigned char* p,
                              bool maybe_sites) {
    return scanner.masks(p, maybe_sites);
  }
  bool last_joins(const unsigned char* p, std::size_t i) {
    return trigger_scan::joins_between(p, i);
  }
};

// A two-byte letter may stand across the edge of two blocks: a bit says
// so, from each block to the next, whether the block was copied only or
// looked at whole.
struct Utf8Policy {
  using Text = trigger_scan::Utf8Text;
  static constexpr const auto& labels = Text::labels.padded;
  static constexpr const auto& label_sizes = Text::labels.sizes;

  template <Utf8BlockScanner Scanner>
  word_bits::BlockMasks masks(const Scanner& scanner, const unsigned char* p,
                              bool maybe_sites) {
    return scanner.utf8_masks(p, maybe_sites, lead_top);
  }
  // p[i] has a byte on either side.
  bool last_joins(const unsigned char* p, std::size_t i) {
    const unsigned char b = p[i];
    if (b < 0x80) [[likely]] {
      lead_top = 0;
      return trigger_scan::joins_between(p, i);
    }
    lead_top = utf8::is_letter_pair(b, p[i + 1]);
    return lead_top != 0 || utf8::is_letter_pair(p[i - 1], b);
  }

  std::uint64_t lead_top = 0;
};

// How far ahead of its block the loop asks for the input. Where blocks are
// only copied, the loop runs faster than the hardware's prefetch brings a
// text in from memory; two pages ahead keeps it fed (a page ahead took 9%
// longer on text without triggers, and none half as long again).
inline constexpr std::size_t prefetch_distance = 8192;

// Where the word open at a block's start began, when the blocks before
// were skipped and it is not known yet.
inline constexpr std::size_t unknown = ~std::size_t{0};

// a when choose, else b, by masking: compilers make a branch of a ?: whose
// arms cost something, and these choices follow the text, which no branch
// predictor can.
inline std::uint64_t pick(bool choose, std::uint64_t a, std::uint64_t b) {
  const std::uint64_t mask = std::uint64_t{0} - std::uint64_t{choose};
  return (a & mask) | (b & ~mask);
}

// Labels the word that ends at the lowest bit of ends, if there is one, and
// clears that bit. open_start is where a word that ends in this block but
// started before it began.
template <BlockScanner Scanner, class Policy>
void label_lowest(const char* in, const word_bits::WordMasks& w,
                  std::uint64_t& ends, std::size_t pos, std::size_t open_start,
                  block_output::BlockOutput& o) {
  const bool any = ends != 0;
  const unsigned e =
      static_cast<unsigned>(__builtin_ctzll(ends | std::uint64_t{1} << 63));
  const unsigned index = word_bits::label_index(w, e);
  const std::size_t end = pos + e;
  const std::uint64_t before = w.starts & ((std::uint64_t{1} << e) - 1);
  const std::size_t last_start =
      pos + 63 - static_cast<unsigned>(__builtin_clzll(before | 1));
  // Positions in a piece fit a size_t: the casts only narrow the 64-bit
  // mask arithmetic back on 32-bit builds.
  const auto start = static_cast<std::size_t>(
      pick(any, pick(before != 0, last_start, open_start), end));
  const auto label = reinterpret_cast<const char*>(
      pick(any, reinterpret_cast<std::uintptr_t>(Policy::labels[index]),
           reinterpret_cast<std::uintptr_t>(in + end)));
  const auto size = static_cast<std::ptrdiff_t>(
      pick(any, static_cast<std::uint64_t>(Policy::label_sizes[index]), 0));
  block_output::label_word<Scanner>(o, in, start, end, label, size);
  ends &= ends - 1;
}

// Labels the words that end in the block at pos. open_start is where the
// word open at the block's start began, or unknown. The first label goes
// without a branch on whether there is one.
template <BlockScanner Scanner, class Policy>
void label_words(const unsigned char* p, bool continues_line,
                 const word_bits::WordMasks& w, std::size_t pos,
                 std::size_t open_start, block_output::BlockOutput& o) {
  std::uint64_t ends = w.labelled;
  const std::uint64_t first = ends & (std::uint64_t{0} - ends);
  // One test of all three, as each alone goes either way often.
  const bool started_before =
      (open_start == unknown) & ((w.starts & (first - 1)) == 0) & (ends != 0);
  if (started_before) [[unlikely]] {
    open_start = trigger_scan::word_start<typename Policy::Text>(
        p, pos, 0, continues_line);
  }
  const char* in = reinterpret_cast<const char*>(p);
  label_lowest<Scanner, Policy>(in, w, ends, pos, open_start, o);
  while (ends != 0) {
    label_lowest<Scanner, Policy>(in, w, ends, pos, open_start, o);
  }
}

// Blocks with no trigger, and no labelled word running into them, are only
// copied; the rest are worked out bit by bit. False: declined.
template <BlockScanner Scanner, class Policy = Latin1Policy>
bool normalise(std::string_view piece, bool continues_line, PieceBuffer& out) {
  using Text = typename Policy::Text;
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  Scanner scanner;
  Policy policy;
  word_bits::Carry carry(continues_line);
  block_output::BlockOutput o = block_output::start(out, n);
  std::size_t open_start = 0;
  std::size_t pos = 0;
  for (; pos + 2 * block <= n; pos += block) {
    __builtin_prefetch(p + pos + prefetch_distance);
    TriggerMasks first = scanner.triggers(p + pos);
    block_output::copy_block<Scanner>(out, o, piece.data(), pos);
    if (first.triggers == 0 && !word_bits::labelled_word_open(carry)) {
      // A run of blocks that are only copied, in a loop of its own: what
      // the run leaves to the next block is its last byte alone, worked
      // out once, and the carry stays out of the loop, where the main loop
      // would store it anew for every block.
      do {
        pos += block;
        if (pos + 2 * block > n) break;
        __builtin_prefetch(p + pos + prefetch_distance);
        first = scanner.triggers(p + pos);
        block_output::copy_block<Scanner>(out, o, piece.data(), pos);
      } while (first.triggers == 0);
      word_bits::skip_block(carry, policy.last_joins(p, pos - 1),
                            p[pos - 1] == '\n');
      open_start = unknown;
      if (pos + 2 * block > n) break;
    }
    const word_bits::WordMasks words = word_bits::find_words(
        policy.masks(scanner, p + pos, first.maybe_sites), carry);
    label_words<Scanner, Policy>(p, continues_line, words, pos, open_start, o);
    const std::size_t last_start =
        pos + 63 - static_cast<unsigned>(__builtin_clzll(words.starts | 1));
    open_start = words.starts != 0 ? last_start : open_start;
  }
  if (scanner.saw_zero()) return false;
  // A word still open goes to the byte-by-byte emitter whole.
  std::size_t from = pos;
  if (carry.joins_top != 0) {
    from = open_start != unknown
               ? open_start
               : trigger_scan::word_start<Text>(p, pos, 0, continues_line);
  }
  block_output::hand_over(out, o, from);
  trigger_scan::AppendEmitter<Text> tail(piece, continues_line, out, from);
  return trigger_scan::finish_bytes(p, from, n, tail);
}

}  // namespace uniform::block_kernel
