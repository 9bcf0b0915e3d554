// The AVX-512 kernel: a block of 64 bytes is one register, and every test
// of a byte gives a mask register, a bit per byte, with no movemask. Tests
// that must all hold are compares under the mask of the ones before (a
// comma that joins is a comma whose next byte is not a space), and the
// letter set is the nibble tables of nibble_classes.h, looked up by two
// byte shuffles and one test. So the block step is written here for mask
// registers rather than over simd_scanner.h's layer of byte masks.
//
// Pieces dense in triggers go through label_lists.h, the others through
// block_kernel.h's copy-and-patch, both over the same scanner.
#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "kernels/block_kernel.h"
#include "kernels/kernel.h"
#include "kernels/label_lists.h"
#include "kernels/nibble_classes.h"
#include "kernels/simd_scanner.h"
#include "kernels/word_bits.h"

// What every function that touches a register here is compiled for, the
// features that the kernel table checks for this kernel.
#define UNIFORM_AVX512 gnu::target("avx512f,avx512bw,bmi,bmi2,popcnt")

namespace uniform {

namespace {

class Avx512Scanner {
 public:
  [[UNIFORM_AVX512]] Avx512Scanner()
      : low_table_(table(nibble_classes::low_table)),
        high_table_(table(nibble_classes::high_table)),
        c2_high_table_(table(nibble_classes::c2_high_table)),
        c3_high_table_(table(nibble_classes::c3_high_table)) {}

  // Digits, '@' and the bytes that start like a site (see block_kernel.h).
  [[UNIFORM_AVX512]] block_kernel::TriggerMasks triggers(
      const unsigned char* p) {
    const __m512i v0 = load(p), v1 = load(p + 1);
    note_zeros(v0);
    const __mmask64 ww = eq(eq(v0, w_), v1, w_);
    const __mmask64 ft_ht = eq(eq(v0, f_) | eq(v0, h_), v1, t_);
    const __mmask64 maybe_sites = ww | ft_ht;
    return {digits(v0) | eq(v0, at_) | maybe_sites, maybe_sites != 0};
  }

  [[UNIFORM_AVX512]] word_bits::BlockMasks masks(const unsigned char* p,
                                                 bool maybe_sites) const {
    std::uint64_t no_pairs = 0;
    return block_masks<false>(p, maybe_sites, no_pairs);
  }

  [[UNIFORM_AVX512]] word_bits::BlockMasks utf8_masks(
      const unsigned char* p, bool maybe_sites, std::uint64_t& lead_top) const {
    return block_masks<true>(p, maybe_sites, lead_top);
  }

  [[UNIFORM_AVX512]] void note_zeros(const unsigned char* p) {
    note_zeros(load(p));
  }

  [[UNIFORM_AVX512]] bool saw_zero() const {
    return _mm512_testn_epi8_mask(least_, least_) != 0;
  }

  [[UNIFORM_AVX512]] static void copy64(char* to, const char* from) {
    _mm512_storeu_si512(to, _mm512_loadu_si512(from));
  }

 private:
  [[UNIFORM_AVX512]] static __m512i load(const unsigned char* p) {
    return _mm512_loadu_si512(p);
  }
  [[UNIFORM_AVX512]] static __mmask64 eq(__m512i v, __m512i c) {
    return _mm512_cmpeq_epi8_mask(v, c);
  }
  // Where m holds and v equals c.
  [[UNIFORM_AVX512]] static __mmask64 eq(__mmask64 m, __m512i v, __m512i c) {
    return _mm512_mask_cmpeq_epi8_mask(m, v, c);
  }
  [[UNIFORM_AVX512]] __mmask64 digits(__m512i v) const {
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, zero_digit_), ten_);
  }
  // The least byte seen so far: a vector operation a block, where a mask
  // would go through a general register.
  [[UNIFORM_AVX512]] void note_zeros(__m512i v) {
    least_ = _mm512_min_epu8(least_, v);
  }

  // The letter set, '/' and '@': the bytes whose two entries share a bit.
  [[UNIFORM_AVX512]] __mmask64 joins_always(__m512i v) const {
    const __m512i low = _mm512_and_si512(v, nibble_);
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble_);
    return _mm512_test_epi8_mask(_mm512_shuffle_epi8(low_table_, low),
                                 _mm512_shuffle_epi8(high_table_, high));
  }

  // The bytes of lead that start a two-byte letter of the set, next
  // holding the byte after each (see nibble_classes.h).
  [[UNIFORM_AVX512]] __mmask64 pair_letters(__m512i lead, __m512i next) const {
    const __m512i low = _mm512_and_si512(next, nibble_);
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(next, 4), nibble_);
    const __m512i highs = _mm512_or_si512(
        _mm512_maskz_shuffle_epi8(eq(lead, c2_), c2_high_table_, high),
        _mm512_maskz_shuffle_epi8(eq(lead, c3_), c3_high_table_, high));
    return _mm512_test_epi8_mask(highs, _mm512_shuffle_epi8(low_table_, low));
  }

  // As simd_scanner.h's block_masks, the same masks by the same rules.
  template <bool utf8>
  [[UNIFORM_AVX512]] word_bits::BlockMasks block_masks(
      const unsigned char* p, bool maybe_sites, std::uint64_t& lead_top) const {
    word_bits::BlockMasks m;
    const __m512i v0 = load(p), v1 = load(p + 1);
    m.colons = eq(v0, colon_);
    m.newlines = eq(v0, newline_);
    m.ats = eq(v0, at_);
    m.digits = digits(v0);
    const __mmask64 marks = after_marks(
        v0, v1, std::make_index_sequence<simd_scanner::after_rules.size()>());
    const __mmask64 always = joins_always(v0);
    if constexpr (utf8) {
      const std::uint64_t leads = pair_letters(v0, v1);
      const std::uint64_t ascii = ~_mm512_movepi8_mask(v0);
      m.joins =
          (always & ascii) | marks | m.colons | leads | leads << 1 | lead_top;
      lead_top = leads >> 63;
    } else {
      m.joins = always | marks | m.colons;
    }
    m.sites = maybe_sites ? sites(p, v0, v1) : 0;
    return m;
  }

  // The bytes that the rules that look at the byte after make join.
  template <std::size_t... R>
  [[UNIFORM_AVX512]] __mmask64 after_marks(__m512i v0, __m512i v1,
                                           std::index_sequence<R...>) const {
    using simd_scanner::after_rules;
    return (_mm512_mask_cmpneq_epi8_mask(eq(v0, byte(after_rules[R].byte)), v1,
                                         byte(after_rules[R].neighbour)) |
            ...);
  }

  // Where "www", "ftp" or "http" starts, spelt out as simd_scanner.h's
  // spelt_out_rules_hold checks: reads 3 bytes past the block.
  [[UNIFORM_AVX512]] __mmask64 sites(const unsigned char* p, __m512i v0,
                                     __m512i v1) const {
    const __m512i v2 = load(p + 2), v3 = load(p + 3);
    return eq(eq(eq(v0, w_), v1, w_), v2, w_) |
           eq(eq(eq(v0, f_), v1, t_), v2, p_) |
           eq(eq(eq(eq(v0, h_), v1, t_), v2, t_), v3, p_);
  }

  [[UNIFORM_AVX512]] static __m512i table(
      const std::array<std::uint8_t, 16>& t) {
    // A load of the 16 bytes four times over: GCC's broadcast intrinsic
    // starts from an undefined register, which -Wuninitialized reports.
    return _mm512_maskz_broadcast_i32x4(
        __mmask16(0xFFFF),
        _mm_load_si128(reinterpret_cast<const __m128i*>(t.data())));
  }
  // Held in a register (or on the stack) rather than rebuilt at each use,
  // which GCC otherwise does for some, in the loop, with two instructions.
  [[UNIFORM_AVX512]] static __m512i byte(char c) {
    __m512i v = _mm512_set1_epi8(c);
    asm("" : "+v"(v));
    return v;
  }

  __m512i low_table_, high_table_, c2_high_table_, c3_high_table_;
  __m512i nibble_ = byte(0x0F);
  __m512i zero_digit_ = byte('0');
  __m512i ten_ = byte(10);
  __m512i w_ = byte('w'), f_ = byte('f'), h_ = byte('h'), t_ = byte('t'),
          p_ = byte('p'), at_ = byte(rules::at_sign),
          colon_ = byte(rules::rules_that_look<rules::Looks::before>()[0].byte),
          newline_ = byte('\n'), c2_ = byte(static_cast<char>(0xC2)),
          c3_ = byte(static_cast<char>(0xC3));
  __m512i least_ = byte(static_cast<char>(0xFF));
};

static_assert(block_kernel::Utf8BlockScanner<Avx512Scanner>);
static_assert(label_lists::ListScanner<Avx512Scanner>);

// Whether the block at p holds a digit or an '@'.
[[UNIFORM_AVX512]] bool holds_digit_or_at(const unsigned char* p) {
  const __m512i v = _mm512_loadu_si512(p);
  const __mmask64 digits = _mm512_cmplt_epu8_mask(
      _mm512_sub_epi8(v, _mm512_set1_epi8('0')), _mm512_set1_epi8(10));
  return (digits |
          _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(rules::at_sign))) != 0;
}

// Each way instantiated inside a function compiled for the target, so that
// the scanner inlines into it.
template <class Blocks>
[[UNIFORM_AVX512, gnu::flatten]] bool lists(std::string_view piece,
                                            bool continues_line,
                                            PieceBuffer& out) {
  return label_lists::normalise<Avx512Scanner, Blocks>(piece, continues_line,
                                                       out);
}

template <class Blocks>
[[UNIFORM_AVX512, gnu::flatten]] bool patch(std::string_view piece,
                                            bool continues_line,
                                            PieceBuffer& out) {
  return block_kernel::normalise<Avx512Scanner, Blocks>(piece, continues_line,
                                                        out);
}

using block_kernel::Latin1Policy;
using block_kernel::Utf8Policy;

}  // namespace

// Each way alone, for the tests and the benchmarks, and the choice.
extern const Kernel avx512_patch_kernel{"avx512_patch", patch<Latin1Policy>,
                                        patch<Utf8Policy>};
extern const Kernel avx512_lists_kernel{"avx512_lists", lists<Latin1Policy>,
                                        lists<Utf8Policy>};
extern const Kernel avx512_kernel{
    "avx512",
    label_lists::lists_or_patch<holds_digit_or_at, lists<Latin1Policy>,
                                patch<Latin1Policy>>,
    label_lists::lists_or_patch<holds_digit_or_at, lists<Utf8Policy>,
                                patch<Utf8Policy>>,
    label_lists::timed_ways};

}  // namespace uniform

#endif
