// The AVX-512 layer: a block of 64 bytes is one register, and a mask is a
// mask register, a bit per byte, which every compare gives with no
// movemask. Tests that must all hold are compares under the mask of the
// ones before (a comma that joins is a comma whose next byte is not a
// space), and the letter set is the nibble tables of nibble_classes.h,
// looked up by two byte shuffles and one test.
#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstdint>

#include "kernels/kernel.h"
#include "kernels/layer_kernels.h"
#include "kernels/nibble_classes.h"
#include "kernels/simd_scanner.h"

// What every function that touches a register here is compiled for.
#define UNIFORM_AVX512 gnu::target("avx512f,avx512bw,bmi,bmi2,popcnt")

namespace uniform {

namespace {

// A register that the compiler must keep (in a register or on the stack)
// rather than rebuild at each use, which GCC otherwise does for some, in
// the loop, with two instructions.
[[UNIFORM_AVX512]] inline __m512i kept(__m512i v) {
  asm("" : "+v"(v));
  return v;
}

struct Avx512 {
  struct Byte {
    [[UNIFORM_AVX512]] explicit Byte(char c) : r(kept(_mm512_set1_epi8(c))) {}
    __m512i r;
  };
  struct Bytes {
    __m512i r;
  };
  using Mask = __mmask64;

  [[UNIFORM_AVX512]] Avx512()
      : low_table_(table(nibble_classes::low_table)),
        high_table_(table(nibble_classes::high_table)),
        c2_high_table_(table(nibble_classes::c2_high_table)),
        c3_high_table_(table(nibble_classes::c3_high_table)) {}

  [[UNIFORM_AVX512]] Bytes load(const unsigned char* p) const {
    return {_mm512_loadu_si512(p)};
  }

  [[UNIFORM_AVX512]] Mask eq(const Bytes& v, const Byte& c) const {
    return _mm512_cmpeq_epi8_mask(v.r, c.r);
  }
  [[UNIFORM_AVX512]] Mask eq(const Mask& m, const Bytes& v,
                             const Byte& c) const {
    return _mm512_mask_cmpeq_epi8_mask(m, v.r, c.r);
  }
  [[UNIFORM_AVX512]] Mask ne(const Mask& m, const Bytes& v,
                             const Byte& c) const {
    return _mm512_mask_cmpneq_epi8_mask(m, v.r, c.r);
  }

  [[UNIFORM_AVX512]] Mask and_not(const Mask& a, const Mask& b) const {
    return a & ~b;
  }

  [[UNIFORM_AVX512]] Mask top_bits(const Bytes& v) const {
    return _mm512_movepi8_mask(v.r);
  }

  [[UNIFORM_AVX512]] Mask digits(const Bytes& v) const {
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v.r, zero_digit_.r), ten_.r);
  }

  // The letter set, '/' and '@': the bytes whose two entries share a bit.
  // The digits by a compare of their own, which costs what a second test
  // of the entries would.
  [[UNIFORM_AVX512]] simd_scanner::ByteClasses<Mask> classes(
      const Bytes& v) const {
    const Mask digit = digits(v);
    const __m512i low = _mm512_and_si512(v.r, nibble_.r);
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(v.r, 4), nibble_.r);
    return {_mm512_test_epi8_mask(_mm512_shuffle_epi8(low_table_, low),
                                  _mm512_shuffle_epi8(high_table_, high)),
            digit};
  }

  // The second byte's high nibble in its lead's table, its low nibble in
  // low_table (see nibble_classes.h); a lead that is neither 0xC2 nor 0xC3
  // has no table.
  [[UNIFORM_AVX512]] Mask pair_letters(const Bytes& lead,
                                       const Bytes& next) const {
    const __m512i low = _mm512_and_si512(next.r, nibble_.r);
    const __m512i high =
        _mm512_and_si512(_mm512_srli_epi16(next.r, 4), nibble_.r);
    const __m512i highs = _mm512_or_si512(
        _mm512_maskz_shuffle_epi8(eq(lead, c2_), c2_high_table_, high),
        _mm512_maskz_shuffle_epi8(eq(lead, c3_), c3_high_table_, high));
    return _mm512_test_epi8_mask(highs, _mm512_shuffle_epi8(low_table_, low));
  }

  [[UNIFORM_AVX512]] std::uint64_t bits(const Mask& m) const { return m; }

  [[UNIFORM_AVX512]] bool any(const Mask& m) const { return m != 0; }

  // The least byte seen so far: a vector operation a block, where a mask
  // of the zero bytes would go through a general register.
  using Zeros = Bytes;
  [[UNIFORM_AVX512]] Zeros no_zeros() const {
    return {kept(_mm512_set1_epi8(static_cast<char>(0xFF)))};
  }
  [[UNIFORM_AVX512]] Zeros note_zeros(const Zeros& least, const Bytes& v,
                                      const Byte&) const {
    return {_mm512_min_epu8(least.r, v.r)};
  }
  [[UNIFORM_AVX512]] bool saw_zero(const Zeros& least, const Byte&) const {
    return _mm512_testn_epi8_mask(least.r, least.r) != 0;
  }

  [[UNIFORM_AVX512]] static void copy64(char* to, const char* from) {
    _mm512_storeu_si512(to, _mm512_loadu_si512(from));
  }

  // f compiled for AVX-512 F and BW and the bit instructions, with all it
  // calls inlined into it: the features that the rows of this layer's
  // kernels in the kernel table ask for.
  template <auto f, class... A>
  [[UNIFORM_AVX512, gnu::flatten]] static auto compiled(A... a) {
    return f(a...);
  }

 private:
  [[UNIFORM_AVX512]] static __m512i table(
      const std::array<std::uint8_t, 16>& t) {
    // A load of the 16 bytes four times over: GCC's broadcast intrinsic
    // starts from an undefined register, which -Wuninitialized reports.
    return _mm512_maskz_broadcast_i32x4(
        __mmask16(0xFFFF),
        _mm_load_si128(reinterpret_cast<const __m128i*>(t.data())));
  }

  __m512i low_table_, high_table_, c2_high_table_, c3_high_table_;
  Byte nibble_{0x0F};
  Byte zero_digit_{'0'};
  Byte ten_{10};
  Byte c2_{static_cast<char>(0xC2)};
  Byte c3_{static_cast<char>(0xC3)};
};

static_assert(simd_scanner::Utf8SimdLayer<Avx512>);

}  // namespace

extern const Kernel avx512_patch_kernel =
    layer_kernels::patch<Avx512>("avx512_patch");
extern const Kernel avx512_lists_kernel =
    layer_kernels::lists<Avx512>("avx512_lists");
extern const Kernel avx512_kernel =
    layer_kernels::lists_or_patch<Avx512>("avx512");

}  // namespace uniform

#endif
