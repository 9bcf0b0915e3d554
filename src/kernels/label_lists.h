// The vector kernels' way for text dense in labels: three passes over each
// stretch of a piece, none of them with a branch that goes by the text but
// for the loops' own ends.
//
// Pass one works out the masks of every block (a scanner, below), the
// words by word_bits, and writes the ends of the labelled words into a list
// as simdjson flattens bits: a fixed number of slots every block, whatever
// the block holds, the list's end moved on by the count of labels, and a
// loop of its own only for a block with more labels than slots. It keeps
// the few masks that pass two needs of each block. Pass two turns the list
// into records (start, label, output size), so that the room that the
// stretch takes is known before a byte is written. Pass three copies the
// input between labels in fixed steps of 64 bytes, and writes each label
// as one 8-byte store of bytes chosen by index.
//
// Where labels are rare, copy-and-patch (block_kernel.h) skips blocks
// faster than this works them out: kernels choose between the two for each
// piece (see WayChoice).
#pragma once

#include <bit>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "kernels/block_kernel.h"
#include "kernels/block_size.h"
#include "kernels/piece_buffer.h"
#include "kernels/word_bits.h"
#include "kernels/word_rules.h"

namespace uniform::label_lists {

// A stretch of blocks that goes through the three passes together: its
// lists and its input stay in the first-level cache.
inline constexpr std::size_t stretch_blocks = 64;

// Labels listed in every block whatever it holds; a block holds at most 32.
inline constexpr unsigned slots = 4;  // even: see list_ends
inline constexpr std::size_t most_labels = stretch_blocks * block / 2;

// How far ahead of its block pass one asks for the input.
inline constexpr std::size_t prefetch_distance = 4096;

// Positions are stored in 32 bits; larger pieces go by copy-and-patch.
inline constexpr std::size_t largest_piece = std::size_t{1} << 31;

// A block scanner (block_kernel.h) that notes the zero bytes of a block
// whose first look it skips: here every block's masks are worked out.
template <class S>
concept ListScanner = block_kernel::BlockScanner<S> &&
    requires(S s, const unsigned char* p) {
  s.note_zeros(p);
};

// What pass one keeps: per block, and the list of labelled ends.
struct Stretch {
  std::uint64_t starts[stretch_blocks];
  std::uint64_t sites[stretch_blocks];
  std::uint64_t emails[stretch_blocks];
  // Where the word open at the block's start began.
  std::uint32_t open_start[stretch_blocks];
  std::uint32_t ends[most_labels + slots];
  std::size_t count = 0;
};

// What pass two makes of each labelled end.
struct Record {
  std::uint32_t start;  // of the word
  std::uint32_t end;
  std::uint64_t label;  // its bytes, padded to 8
  std::uint32_t size;   // of the label
};

struct Records {
  Record r[most_labels];
  std::size_t count = 0;
  std::size_t out_bytes = 0;  // from the first byte not written yet
};

// A value that the compiler knows nothing of.
template <class T>
void opaque(T& v) {
  asm("" : "+r"(v));
}

// The ends of the labelled words in one block, into list at count.
inline void list_ends(std::uint64_t ends, std::uint32_t pos,
                      std::uint32_t* list, std::size_t& count) {
  std::uint32_t* at = list + count;
  count += static_cast<unsigned>(std::popcount(ends));
  // Two ends to each 8-byte store: GCC would otherwise gather the four
  // into a vector register for one store, with four more instructions on
  // the vector units, which this loop is short of.
  for (unsigned i = 0; i < slots; i += 2) {
    std::uint64_t pair =
        pos + static_cast<std::uint32_t>(std::countr_zero(ends));
    ends &= ends - 1;
    // Hides from the compiler that ends may be zero now: knowing it, GCC
    // leaves the loop by a branch at each slot, the branch that the fixed
    // slots are there to avoid.
    opaque(ends);
    pair |=
        std::uint64_t{pos + static_cast<std::uint32_t>(std::countr_zero(ends))}
        << 32;
    ends &= ends - 1;
    opaque(ends);
    opaque(pair);
    std::memcpy(at + i, &pair, sizeof pair);
  }
  if (ends != 0) [[unlikely]] {
    at += slots;
    do {
      *at++ = pos + static_cast<std::uint32_t>(std::countr_zero(ends));
      ends &= ends - 1;
    } while (ends != 0);
  }
}

// Pass one over blocks [first, first + blocks) of the piece at p. Blocks, an
// encoding policy (block_kernel.h), says how the text is read.
//
// The scanner, the carry, the open start and the count are worked on in
// locals and written back at the end: the stores into the stretch may
// alias them (a vector type aliases everything), and the compiler would
// otherwise store and load them again at every block.
template <ListScanner Scanner, class Blocks>
void find_labels(Scanner& scanner_of, Blocks& blocks_of, const unsigned char* p,
                 std::size_t first, std::size_t blocks,
                 word_bits::Carry& carry_of, std::uint32_t& open_start_of,
                 Stretch& s) {
  Scanner scanner = scanner_of;
  Blocks text = blocks_of;
  word_bits::Carry carry = carry_of;
  std::uint32_t open_start = open_start_of;
  std::size_t count = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const auto pos = static_cast<std::uint32_t>(first + b * block);
    // The hardware's prefetch alone leaves this loop waiting on the input
    // (on the machine measured); the copy-and-patch loop, slower a block,
    // waits less.
    __builtin_prefetch(p + pos + prefetch_distance);
    scanner.note_zeros(p + pos);
    const word_bits::WordMasks w =
        word_bits::find_words(text.masks(scanner, p + pos, true), carry);
    s.starts[b] = w.starts;
    s.sites[b] = w.sites;
    s.emails[b] = w.emails;
    s.open_start[b] = open_start;
    list_ends(w.labelled, pos, s.ends, count);
    std::uint32_t last_start =
        pos + 63 - static_cast<std::uint32_t>(std::countl_zero(w.starts | 1));
    opaque(last_start);  // a conditional move, not a branch
    open_start = w.starts != 0 ? last_start : open_start;
  }
  s.count = count;
  scanner_of = scanner;
  blocks_of = text;
  carry_of = carry;
  open_start_of = open_start;
}

// Pass two: the records of the stretch that starts at first, and the
// output they make from written on.
template <class Blocks>
void make_records(const Stretch& s, std::size_t first, std::size_t written,
                  Records& out) {
  std::uint64_t labels[3];
  static_assert(sizeof labels[0] == rules::label_store);
  std::memcpy(labels, Blocks::labels, sizeof labels);
  std::size_t bytes = 0;
  std::size_t from = written;
  for (std::size_t i = 0; i < s.count; ++i) {
    const std::uint32_t end = s.ends[i];
    const std::size_t b = (end - first) / block;
    const unsigned e = end % block;
    const std::uint64_t before = s.starts[b] & ((std::uint64_t{1} << e) - 1);
    const auto last_start =
        end - e + 63 - static_cast<unsigned>(std::countl_zero(before | 1));
    // Whether the word began in its end's block goes either way often: by
    // masking, not the branch that GCC makes of a ?: here.
    const auto start = static_cast<std::uint32_t>(
        block_kernel::pick(before != 0, last_start, s.open_start[b]));
    const auto site = static_cast<unsigned>(s.sites[b] >> e & 1);
    const auto email = static_cast<unsigned>(s.emails[b] >> e & 1);
    const unsigned index = rules::triggered_label_index(site, email);
    const auto size = static_cast<std::uint32_t>(Blocks::label_sizes[index]);
    out.r[i] = {start, end, labels[index], size};
    bytes += start - from + size;
    from = end;
  }
  out.count = s.count;
  out.out_bytes = bytes;
}

// Pass three copies the input before each word in a fixed number of steps
// of 64 bytes, enough for most of the stretches between labels of dense
// text, and in a loop only what a longer one has beyond them.
inline constexpr std::size_t fixed_steps = 4;
inline constexpr std::size_t fixed_copy = fixed_steps * block;

// Pass three: the input from written up to each record's word, then its
// label, at to. Reads up to fixed_copy - 1 bytes past each word's start and
// writes up to that many past the last label's end. Returns the end of
// what it wrote.
template <ListScanner Scanner>
char* write_records(const Records& rs, const char* in, std::size_t& written,
                    char* to) {
  std::size_t from = written;
  for (std::size_t i = 0; i < rs.count; ++i) {
    const Record& r = rs.r[i];
    const std::size_t size = r.start - from;
    for (std::size_t k = 0; k < fixed_copy; k += block) {
      Scanner::copy64(to + k, in + from + k);
    }
    for (std::size_t k = fixed_copy; k < size; k += block) {
      Scanner::copy64(to + k, in + from + k);
    }
    to += size;
    std::memcpy(to, &r.label, sizeof r.label);
    to += r.size;
    from = r.end;
  }
  written = from;
  return to;
}

// The three passes over a piece. False: declined (a zero byte).
template <ListScanner Scanner, class Blocks>
bool normalise(std::string_view piece, bool continues_line, PieceBuffer& out) {
  if (piece.size() >= largest_piece) [[unlikely]] {
    return block_kernel::normalise<Scanner, Blocks>(piece, continues_line, out);
  }
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  Scanner scanner;
  Blocks blocks_of;
  word_bits::Carry carry(continues_line);
  std::uint32_t open_start = 0;
  std::size_t written = 0;  // input before this is in out
  Stretch stretch;
  Records records;
  std::size_t pos = 0;
  // Blocks that leave fixed_copy bytes after them, for pass three's reads
  // from the start of a word in them (and the masks' 3 past a block).
  const std::size_t blocks = n > fixed_copy ? (n - fixed_copy) / block : 0;
  for (std::size_t done = 0; done < blocks;) {
    const std::size_t count =
        blocks - done < stretch_blocks ? blocks - done : stretch_blocks;
    find_labels(scanner, blocks_of, p, pos, count, carry, open_start, stretch);
    make_records<Blocks>(stretch, pos, written, records);
    char* to = out.room(records.out_bytes + fixed_copy);
    out.commit(static_cast<std::size_t>(
        write_records<Scanner>(records, piece.data(), written, to) - to));
    done += count;
    pos += count * block;
  }
  if (scanner.saw_zero()) return false;
  // The rest, and a word still open, go to the byte-by-byte emitter.
  const std::size_t from = carry.joins_top != 0 ? open_start : pos;
  out.append(piece.data() + written, from - written);
  trigger_scan::AppendEmitter<typename Blocks::Text> tail(piece, continues_line,
                                                          out, from);
  return trigger_scan::finish_bytes(p, from, n, tail);
}

// How many of a piece's first blocks hold a digit or an '@', told by
// holds_digit_or_at(p) for the block at p: what a piece is like, by which its
// way is chosen. Text changes its density over a few kilobytes, so a few
// kilobytes are looked at; blocks spread over the whole piece would tell more,
// but their reads, far apart and not yet needed, cost more than that gains on
// text without triggers.
inline constexpr std::size_t looked_at = 64;

template <class Holds>
std::size_t density(const unsigned char* p, Holds holds_digit_or_at) {
  std::size_t holding = 0;
  for (std::size_t b = 0; b < looked_at; ++b) {
    holding += holds_digit_or_at(p + b * block);
  }
  return holding;
}

// The choice between the two ways by what they take on this processor:
// both give the same bytes, so each piece is timed, and pieces of like
// density (a class each by the bit width of the count above) go the way
// that took less time a byte on the pieces of its class before. The first
// pieces of a class go each way in turn; after, the other way is taken
// again once in a while, so that a change in the text or the processor's
// state is seen: after look_again pieces, and more the slower it was, so
// that looking costs about the same whatever the gap (a few tenths of a
// percent). The faster way on dense text is not the same on every
// processor (the lists on one, copy-and-patch on another), and on a mix of
// densities the best way per class beats either alone.
class WayChoice {
 public:
  enum Way : unsigned { lists = 0, patch = 1 };
  static constexpr unsigned classes = 8;        // bit widths of 0 to 64
  static constexpr unsigned first_samples = 4;  // of each way, in turn
  static constexpr unsigned look_again = 64;

  static unsigned class_of(std::size_t holding) {
    return static_cast<unsigned>(std::bit_width(holding));
  }

  // Pieces between two looks at the other way, slower by the factor given.
  static unsigned looks_after(double slower) {
    const double over = slower - 1 < 15 ? slower - 1 : 15;
    return look_again + static_cast<unsigned>(over * 4 * look_again);
  }

  Way pick(unsigned c) {
    Class& k = classes_[c];
    if (k.samples[lists] < first_samples || k.samples[patch] < first_samples) {
      return k.samples[lists] <= k.samples[patch] ? lists : patch;
    }
    const Way faster = k.cost[lists] <= k.cost[patch] ? lists : patch;
    const Way other = Way(1 - faster);
    if (++k.turn < looks_after(k.cost[other] / k.cost[faster])) return faster;
    k.turn = 0;
    return other;
  }

  // cost: the piece's time a byte. The first samples keep the least (the
  // first pieces of a thread pay for its memory's first touch); then each
  // moves the mean a quarter of the way, and a sample above it counts for
  // at most a quarter more, so that a piece whose thread was interrupted
  // moves it little, while one below may halve it: the way looked at
  // again once in a while comes back at once when it has become faster.
  void record(unsigned c, Way way, double cost) {
    Class& k = classes_[c];
    double& mean = k.cost[way];
    if (k.samples[way]++ < first_samples) {
      mean = k.samples[way] == 1 || cost < mean ? cost : mean;
      return;
    }
    const double bounded = cost > 1.25 * mean ? 1.25 * mean
                           : cost < mean / 2  ? mean / 2
                                              : cost;
    mean += (bounded - mean) / 4;
  }

 private:
  struct Class {
    double cost[2] = {0, 0};
    unsigned samples[2] = {0, 0};
    unsigned turn = 0;
  };
  Class classes_[classes];
};

// What --version says of a kernel that chooses so.
inline constexpr const char* timed_ways =
    "lists or copy-and-patch, each piece the way that took less time on "
    "this run's pieces of its density";

// A kernel's way through one piece: holds_digit_or_at, lists and patch are
// the kernel's own, each compiled for its instruction set. Each thread times
// its own pieces, on its own core.
template <auto holds_digit_or_at, auto lists, auto patch>
bool lists_or_patch(std::string_view piece, bool continues_line,
                    PieceBuffer& out) {
  if (piece.size() < looked_at * block || piece.size() >= largest_piece) {
    return patch(piece, continues_line, out);
  }
  thread_local WayChoice choice;
  const unsigned c = WayChoice::class_of(density(
      reinterpret_cast<const unsigned char*>(piece.data()), holds_digit_or_at));
  const WayChoice::Way way = choice.pick(c);
  const auto start = std::chrono::steady_clock::now();
  const bool done = way == WayChoice::lists ? lists(piece, continues_line, out)
                                            : patch(piece, continues_line, out);
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  choice.record(c, way, took.count() / static_cast<double>(piece.size()));
  return done;
}

}  // namespace uniform::label_lists
