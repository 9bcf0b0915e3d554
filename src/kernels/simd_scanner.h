// The vector kernels' look at a block, written once over a thin layer per
// instruction set (sse2_kernel.cpp, avx2_kernel.cpp): a Simd layer holds 64
// bytes in as many registers as it takes and offers byte compares, bitwise
// logic, its own way of finding the letter set, and movemasks to 64-bit
// masks. Everything the rules ask of the bytes is said here, in terms of
// those.
//
// A layer's functions carry its instruction set as a target attribute, and
// the code here carries none: it is inlined into a kernel function compiled
// for the target (see block_kernel.h). Should a compiler leave a call out of
// line, the ABI still matches on both sides: Bytes is larger than the
// registers that pass values, and Byte goes by reference.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "kernels/block_kernel.h"
#include "kernels/word_bits.h"
#include "rules/rule_book.h"

namespace uniform::simd_scanner {

// What a layer's look-up of the letter set gives for each byte.
template <class Bytes>
struct ByteClasses {
  Bytes joins;   // joins whatever its neighbours: the letter set, '/', '@'
  Bytes digits;  // '0' to '9'
};

// Masks are held a byte per byte, and only the top bit of each counts: bits
// and any read that bit alone, so a layer may hand out a mask whose other
// bits are left over from its arithmetic. Bytes{} is the empty mask.
template <class S>
concept SimdLayer = std::default_initializable<S> &&
    // Copies of one byte, made once and kept.
    std::constructible_from<typename S::Byte, char> &&
    std::default_initializable<typename S::Bytes> &&
    requires(const S s, const unsigned char* p, const typename S::Bytes a,
             const typename S::Bytes b, const typename S::Byte c, char* to,
             const char* from) {
  { s.load(p) } -> std::same_as<typename S::Bytes>;  // the 64 bytes at p
  { s.eq(a, c) } -> std::same_as<typename S::Bytes>;
  { a | b } -> std::same_as<typename S::Bytes>;
  { (a & b) } -> std::same_as<typename S::Bytes>;
  { s.and_not(a, b) } -> std::same_as<typename S::Bytes>;  // a & ~b
  { s.digits(a) } -> std::same_as<typename S::Bytes>;
  { s.classes(a) } -> std::same_as<ByteClasses<typename S::Bytes>>;
  { s.bits(a) } -> std::same_as<std::uint64_t>;  // a bit per byte
  { s.any(a) } -> std::same_as<bool>;
  S::copy64(to, from);  // 64 bytes, in the widest registers there are
};

// A layer for UTF-8 text as well: pair_letters(a, b), with b the bytes one
// on from a's, marks the bytes of a that lead a two-byte letter of the set
// (0xC2 or 0xC3, then a continuation byte, whose pair is in the set).
template <class S>
concept Utf8SimdLayer = SimdLayer<S> &&
    requires(const S s, const typename S::Bytes a, const typename S::Bytes b) {
  { s.pair_letters(a, b) } -> std::same_as<typename S::Bytes>;
};

// The rules that the scanner spells out rather than deriving. triggers()
// tells the starts of the sites by their first two bytes, grouped by the
// second ("ww"; "ft" and "ht"), and the colon's rule is applied on the
// bits (word_bits.h), by the digits and newlines before it.
constexpr bool spelt_out_rules_hold() {
  constexpr auto before = rules::rules_that_look<rules::Looks::before>();
  return rules::site_triggers.size() == 3 && rules::site_triggers[0] == "www" &&
         rules::site_triggers[1] == "ftp" &&
         rules::site_triggers[2] == "http" && rules::at_sign == '@' &&
         before.size() == 1 && before[0].byte == ':' && before[0].digit;
}
static_assert(spelt_out_rules_hold(),
              "the vector scanner spells these rules out: change it with them");

// The rules that look at the byte after, each a byte that a given byte
// after it makes a separator (a digit there would need the digits of the
// next block's bytes).
inline constexpr auto after_rules =
    rules::rules_that_look<rules::Looks::after>();
constexpr bool after_rules_look_for_bytes() {
  for (const rules::ContextRule& r : after_rules) {
    if (r.digit) return false;
  }
  return true;
}
static_assert(after_rules_look_for_bytes());

template <SimdLayer S>
class SimdScanner {
 public:
  using Bytes = typename S::Bytes;

  // Digits, '@' and the bytes that start like a site, which is told by the
  // next byte alone. Zero bytes are noted on the way.
  block_kernel::TriggerMasks triggers(const unsigned char* p) {
    note_zeros(p);
    return first_look(p);
  }

  // The same without noting the zero bytes, for a kernel that notes them
  // its own way.
  block_kernel::TriggerMasks first_look(const unsigned char* p) const {
    const Bytes v0 = simd_.load(p), v1 = simd_.load(p + 1);
    const Bytes maybe_sites =
        (simd_.eq(v0, w_) & simd_.eq(v1, w_)) |
        ((simd_.eq(v0, f_) | simd_.eq(v0, h_)) & simd_.eq(v1, t_));
    return {simd_.bits(simd_.digits(v0) | simd_.eq(v0, at_) | maybe_sites),
            simd_.any(maybe_sites)};
  }

  // Every mask of the block at p (see block_masks).
  word_bits::BlockMasks masks(const unsigned char* p, bool maybe_sites) const {
    std::uint64_t no_pairs = 0;
    return block_masks<false>(p, maybe_sites, no_pairs);
  }

  // The same in UTF-8 text (see block_kernel.h for lead_top).
  word_bits::BlockMasks utf8_masks(const unsigned char* p, bool maybe_sites,
                                   std::uint64_t& lead_top) const requires
      Utf8SimdLayer<S> {
    return block_masks<true>(p, maybe_sites, lead_top);
  }

  bool saw_zero() const { return simd_.any(zeros_); }

  // For a block whose first look is skipped (see label_lists.h).
  void note_zeros(const unsigned char* p) {
    zeros_ = zeros_ | simd_.eq(simd_.load(p), zero_);
  }

  static void copy64(char* to, const char* from) { S::copy64(to, from); }

 private:
  // The bytes of after_rules join by the byte after them; the other joining
  // bytes are the layer's look-up. Sites are looked for only where
  // triggers() saw one start. Each mask goes to bits as soon as it is
  // known, so that few are held at once: 64 bytes take four SSE2 registers,
  // all the masks at once would not fit in the sixteen there are, and
  // compilers mostly keep the order written here.
  //
  // In UTF-8 the layer's look-up of the letter set, which is Latin-1's,
  // counts only for the bytes whose top bit is clear: above 0x7F a byte
  // joins as half of a two-byte letter, both halves at once, and the second
  // half of a letter led by the last byte goes to the next block.
  template <bool utf8>
  word_bits::BlockMasks block_masks(const unsigned char* p, bool maybe_sites,
                                    std::uint64_t& lead_top) const {
    word_bits::BlockMasks m;
    const Bytes v0 = simd_.load(p);
    m.colons = simd_.bits(simd_.eq(v0, colon_));
    m.newlines = simd_.bits(simd_.eq(v0, newline_));
    m.ats = simd_.bits(simd_.eq(v0, at_));
    const ByteClasses<Bytes> classes = simd_.classes(v0);
    m.digits = simd_.bits(classes.digits);
    const Bytes v1 = simd_.load(p + 1);
    const Bytes marks =
        after_marks(v0, v1, std::make_index_sequence<after_rules.size()>());
    if constexpr (utf8) {
      const std::uint64_t leads = simd_.bits(simd_.pair_letters(v0, v1));
      m.joins = simd_.bits(simd_.and_not(classes.joins, v0) | marks) |
                m.colons | leads | leads << 1 | lead_top;
      lead_top = leads >> 63;
    } else {
      m.joins = simd_.bits(classes.joins | marks) | m.colons;
    }
    m.sites = maybe_sites ? simd_.bits(sites(p)) : 0;
    return m;
  }

  // The bytes that the rules after_rules[R...] make join, by the bytes
  // after them, v1.
  template <std::size_t... R>
  Bytes after_marks(const Bytes& v0, const Bytes& v1,
                    std::index_sequence<R...>) const {
    return (simd_.and_not(simd_.eq(v0, Byte(after_rules[R].byte)),
                          simd_.eq(v1, Byte(after_rules[R].neighbour))) |
            ...);
  }

  // Where a site trigger starts: reads rules::trigger_lookahead bytes past
  // the block.
  Bytes sites(const unsigned char* p) const {
    std::array<Bytes, rules::trigger_lookahead + 1> v;
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = simd_.load(p + k);
    return sites_of(v, std::make_index_sequence<rules::site_triggers.size()>());
  }
  template <std::size_t... T>
  Bytes sites_of(const std::array<Bytes, rules::trigger_lookahead + 1>& v,
                 std::index_sequence<T...>) const {
    return (
        site<T>(v, std::make_index_sequence<rules::site_triggers[T].size()>()) |
        ...);
  }
  template <std::size_t T, std::size_t... K>
  Bytes site(const std::array<Bytes, rules::trigger_lookahead + 1>& v,
             std::index_sequence<K...>) const {
    return (simd_.eq(v[K], Byte(rules::site_triggers[T][K])) & ...);
  }

  using Byte = typename S::Byte;

  S simd_;
  Bytes zeros_{};
  Byte zero_{'\0'}, w_{'w'}, f_{'f'}, h_{'h'}, t_{'t'}, at_{rules::at_sign},
      colon_{rules::rules_that_look<rules::Looks::before>()[0].byte},
      newline_{'\n'};
};

}  // namespace uniform::simd_scanner
