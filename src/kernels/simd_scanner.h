// The vector kernels' look at a block, written once over a thin layer per
// instruction set (sse2_kernel.cpp, avx2_kernel.cpp, avx512_kernel.cpp,
// neon_kernel.cpp): a layer holds 64 bytes in as many registers as it takes
// (Bytes), and tests them into masks of its own type (Mask), a mark per
// byte, which it combines and at last turns into 64-bit masks. Everything
// the rules ask of the bytes is said here, in terms of those.
//
// A mask is whatever the instruction set's compares give, so that no
// compare needs a step to make a mask of its answer: on AVX-512 a mask
// register, a bit per byte, with compares under the mask of the tests
// before them; on SSE2, AVX2 and NEON a vector of the bytes' shape in which
// only the top bit of each byte counts (VectorMasks below), turned into
// bits at the end by a movemask or NEON's packing.
//
// A layer's functions carry its instruction set as a target attribute, and
// the code here carries none: it is inlined whole, with the layer's
// functions, into a kernel function compiled for the target (the layer's
// compiled, which flattens it; see layer_kernels.h). No call between the
// two may be left: code compiled without AVX-512 would pass its Bytes, one
// register, another way than the layer does.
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
template <class Mask>
struct ByteClasses {
  Mask joins;   // joins whatever its neighbours: the letter set, '/', '@'
  Mask digits;  // '0' to '9'
};

// Mask{} is the empty mask.
template <class S>
concept SimdLayer = std::default_initializable<S> &&
    // Copies of one byte, made once and kept.
    std::constructible_from<typename S::Byte, char> &&
    std::default_initializable<typename S::Mask> &&
    requires(const S s, const unsigned char* p, const typename S::Bytes v,
             const typename S::Mask a, const typename S::Mask b,
             const typename S::Byte c, const typename S::Zeros zs, char* to,
             const char* from) {
  { s.load(p) } -> std::same_as<typename S::Bytes>;  // the 64 bytes at p
  { s.eq(v, c) } -> std::same_as<typename S::Mask>;
  { s.eq(a, v, c) } -> std::same_as<typename S::Mask>;  // a and v == c
  { s.ne(a, v, c) } -> std::same_as<typename S::Mask>;  // a and v != c
  { a | b } -> std::same_as<typename S::Mask>;
  { (a & b) } -> std::same_as<typename S::Mask>;
  { s.and_not(a, b) } -> std::same_as<typename S::Mask>;  // a & ~b
  { s.top_bits(v) } -> std::same_as<typename S::Mask>;    // v > 0x7F
  { s.digits(v) } -> std::same_as<typename S::Mask>;
  { s.classes(v) } -> std::same_as<ByteClasses<typename S::Mask>>;
  { s.bits(a) } -> std::same_as<std::uint64_t>;  // a bit per byte
  { s.any(a) } -> std::same_as<bool>;
  // What the layer keeps of the zero bytes seen, from no_zeros() on; c is
  // the scanner's Byte of zero, for a layer that compares with it.
  { s.no_zeros() } -> std::same_as<typename S::Zeros>;
  { s.note_zeros(zs, v, c) } -> std::same_as<typename S::Zeros>;
  { s.saw_zero(zs, c) } -> std::same_as<bool>;
  S::copy64(to, from);  // 64 bytes, in the widest registers there are
};

// A layer for UTF-8 text as well: pair_letters(a, b), with b the bytes one
// on from a's, marks the bytes of a that lead a two-byte letter of the set
// (0xC2 or 0xC3, then a continuation byte, whose pair is in the set).
template <class S>
concept Utf8SimdLayer = SimdLayer<S> &&
    requires(const S s, const typename S::Bytes a, const typename S::Bytes b) {
  { s.pair_letters(a, b) } -> std::same_as<typename S::Mask>;
};

// The mask operations of a layer whose masks are vectors of its bytes'
// shape, only the top bit of each byte counting: bits and any read that bit
// alone, so that a mask may keep other bits left over from its arithmetic,
// and a byte's own top bit is the mask of the bytes above 0x7F. The zero
// bytes seen are a mask of them (Zeros is Mask). A layer derives from it
// and brings its eq in beside its own (using VectorMasks::eq).
template <class Layer>
struct VectorMasks {
  template <class Mask, class Bytes, class Byte>
  Mask eq(const Mask& m, const Bytes& v, const Byte& c) const {
    return m & layer().eq(v, c);
  }
  template <class Mask, class Bytes, class Byte>
  Mask ne(const Mask& m, const Bytes& v, const Byte& c) const {
    return layer().and_not(m, layer().eq(v, c));
  }
  template <class Bytes>
  Bytes top_bits(const Bytes& v) const {
    return v;
  }

  auto no_zeros() const { return typename Layer::Mask{}; }
  template <class Mask, class Bytes, class Byte>
  Mask note_zeros(const Mask& zeros, const Bytes& v, const Byte& zero) const {
    return zeros | layer().eq(v, zero);
  }
  template <class Mask, class Byte>
  bool saw_zero(const Mask& zeros, const Byte&) const {
    return layer().any(zeros);
  }

 private:
  const Layer& layer() const { return static_cast<const Layer&>(*this); }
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
  using Mask = typename S::Mask;

  // Digits, '@' and the bytes that start like a site, which is told by the
  // next byte alone. Zero bytes are noted on the way.
  block_kernel::TriggerMasks triggers(const unsigned char* p) {
    note_zeros(p);
    const Bytes v0 = simd_.load(p), v1 = simd_.load(p + 1);
    const Mask maybe_sites =
        simd_.eq(simd_.eq(v0, w_), v1, w_) |
        simd_.eq(simd_.eq(v0, f_) | simd_.eq(v0, h_), v1, t_);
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

  bool saw_zero() const { return simd_.saw_zero(zeros_, zero_); }

  // For a block whose first look is skipped (see label_lists.h).
  void note_zeros(const unsigned char* p) {
    zeros_ = simd_.note_zeros(zeros_, simd_.load(p), zero_);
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
    const ByteClasses<Mask> classes = simd_.classes(v0);
    m.digits = simd_.bits(classes.digits);
    const Bytes v1 = simd_.load(p + 1);
    const Mask marks =
        after_marks(v0, v1, std::make_index_sequence<after_rules.size()>());
    if constexpr (utf8) {
      const std::uint64_t leads = simd_.bits(simd_.pair_letters(v0, v1));
      m.joins =
          simd_.bits(simd_.and_not(classes.joins, simd_.top_bits(v0)) | marks) |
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
  Mask after_marks(const Bytes& v0, const Bytes& v1,
                   std::index_sequence<R...>) const {
    return (simd_.ne(simd_.eq(v0, Byte(after_rules[R].byte)), v1,
                     Byte(after_rules[R].neighbour)) |
            ...);
  }

  // Where a site trigger starts: reads rules::trigger_lookahead bytes past
  // the block.
  using Ahead = std::array<Bytes, rules::trigger_lookahead + 1>;
  Mask sites(const unsigned char* p) const {
    Ahead v;
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = simd_.load(p + k);
    return sites_of(v, std::make_index_sequence<rules::site_triggers.size()>());
  }
  template <std::size_t... T>
  Mask sites_of(const Ahead& v, std::index_sequence<T...>) const {
    return (
        site<T>(
            v, std::make_index_sequence<rules::site_triggers[T].size() - 1>()) |
        ...);
  }
  // Each byte of the trigger compared under the mask of the bytes before.
  template <std::size_t T, std::size_t... K>
  Mask site(const Ahead& v, std::index_sequence<K...>) const {
    constexpr std::string_view trigger = rules::site_triggers[T];
    Mask m = simd_.eq(v[0], Byte(trigger[0]));
    ((m = simd_.eq(m, v[K + 1], Byte(trigger[K + 1]))), ...);
    return m;
  }

  using Byte = typename S::Byte;

  S simd_;
  typename S::Zeros zeros_ = simd_.no_zeros();
  Byte zero_{'\0'}, w_{'w'}, f_{'f'}, h_{'h'}, t_{'t'}, at_{rules::at_sign},
      colon_{rules::rules_that_look<rules::Looks::before>()[0].byte},
      newline_{'\n'};
};

// Whether the block at p holds a digit or an '@': what the choice of a
// piece's way counts (label_lists.h).
template <SimdLayer S>
bool holds_digit_or_at(const unsigned char* p) {
  const S s;
  const typename S::Bytes v = s.load(p);
  return s.any(s.digits(v) | s.eq(v, typename S::Byte(rules::at_sign)));
}

}  // namespace uniform::simd_scanner
