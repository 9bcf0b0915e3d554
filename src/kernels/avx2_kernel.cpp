// The AVX2 layer: 64 bytes in two registers of 32, and the letter set by
// two byte shuffles over the nibble tables of nibble_classes.h (three for
// the two-byte letters of UTF-8 text).
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "kernels/kernel.h"
#include "kernels/layer_kernels.h"
#include "kernels/nibble_classes.h"
#include "kernels/simd_scanner.h"

namespace uniform {

namespace {

// A register that the compiler must keep (in a register or on the stack)
// rather than rebuild at each use: with more constants than registers, GCC
// rebuilds them with two or three instructions each, every time.
[[gnu::target("avx2")]] inline __m256i kept(__m256i v) {
  asm("" : "+x"(v));
  return v;
}

struct Avx2 : simd_scanner::VectorMasks<Avx2> {
  static constexpr int registers = 2;

  struct Byte {
    [[gnu::target("avx2")]] explicit Byte(char c)
        : r(kept(_mm256_set1_epi8(c))) {}
    __m256i r;
  };

  struct Bytes {
    __m256i r[registers];

    [[gnu::target("avx2")]] Bytes operator|(const Bytes& o) const {
      return {{_mm256_or_si256(r[0], o.r[0]), _mm256_or_si256(r[1], o.r[1])}};
    }
    [[gnu::target("avx2")]] Bytes operator&(const Bytes& o) const {
      return {{_mm256_and_si256(r[0], o.r[0]), _mm256_and_si256(r[1], o.r[1])}};
    }
  };
  using Mask = Bytes;  // the top bit of each byte
  using Zeros = Mask;

  [[gnu::target("avx2")]] Avx2()
      : low_table_(nibble_table(nibble_classes::low_table)),
        high_table_(nibble_table(nibble_classes::high_table)),
        c2_high_table_(nibble_table(nibble_classes::c2_high_table)),
        c3_high_table_(nibble_table(nibble_classes::c3_high_table)) {}

  [[gnu::target("avx2")]] Bytes load(const unsigned char* p) const {
    return {{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))}};
  }

  [[gnu::target("avx2")]] Mask eq(const Bytes& v, const Byte& c) const {
    return {{_mm256_cmpeq_epi8(v.r[0], c.r), _mm256_cmpeq_epi8(v.r[1], c.r)}};
  }
  using VectorMasks::eq;

  [[gnu::target("avx2")]] Mask and_not(const Mask& a, const Mask& b) const {
    return {{_mm256_andnot_si256(b.r[0], a.r[0]),
             _mm256_andnot_si256(b.r[1], a.r[1])}};
  }

  // Unsigned v - '0' < 10, as a signed compare after shifting by 128.
  [[gnu::target("avx2")]] Mask digits(const Bytes& v) const {
    Mask m;
    for (int i = 0; i < registers; ++i) {
      m.r[i] = _mm256_cmpgt_epi8(digit_limit_.r,
                                 _mm256_sub_epi8(v.r[i], digit_shift_.r));
    }
    return m;
  }

  // A byte's two table entries share a bit when it joins; bit digit_bit is
  // the digits'. Both answers are moved to the top bit, which is all that
  // counts in a mask: a saturating add of 127 sets it exactly when some bit
  // is set, and a shift brings the digit bit up.
  [[gnu::target("avx2")]] simd_scanner::ByteClasses<Mask> classes(
      const Bytes& v) const {
    simd_scanner::ByteClasses<Mask> c;
    for (int i = 0; i < registers; ++i) {
      const __m256i low = _mm256_and_si256(v.r[i], nibble_.r);
      const __m256i high =
          _mm256_and_si256(_mm256_srli_epi16(v.r[i], 4), nibble_.r);
      const __m256i bits =
          _mm256_and_si256(_mm256_shuffle_epi8(low_table_, low),
                           _mm256_shuffle_epi8(high_table_, high));
      c.joins.r[i] = _mm256_adds_epu8(bits, any_bit_.r);
      c.digits.r[i] = _mm256_slli_epi16(bits, 7 - nibble_classes::digit_bit);
    }
    return c;
  }

  // The second byte's high nibble in its lead's table, its low nibble in
  // low_table (see nibble_classes.h); a lead that is neither 0xC2 nor 0xC3
  // has no table.
  [[gnu::target("avx2")]] Mask pair_letters(const Bytes& lead,
                                            const Bytes& next) const {
    Mask m;
    for (int i = 0; i < registers; ++i) {
      const __m256i low = _mm256_and_si256(next.r[i], nibble_.r);
      const __m256i high =
          _mm256_and_si256(_mm256_srli_epi16(next.r[i], 4), nibble_.r);
      const __m256i highs = _mm256_or_si256(
          _mm256_and_si256(_mm256_cmpeq_epi8(lead.r[i], c2_.r),
                           _mm256_shuffle_epi8(c2_high_table_, high)),
          _mm256_and_si256(_mm256_cmpeq_epi8(lead.r[i], c3_.r),
                           _mm256_shuffle_epi8(c3_high_table_, high)));
      m.r[i] = _mm256_adds_epu8(
          _mm256_and_si256(highs, _mm256_shuffle_epi8(low_table_, low)),
          any_bit_.r);
    }
    return m;
  }

  [[gnu::target("avx2")]] std::uint64_t bits(const Mask& m) const {
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(m.r[0]));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(m.r[1]));
    return std::uint64_t{high} << 32 | low;
  }

  [[gnu::target("avx2")]] bool any(const Mask& m) const {
    return _mm256_movemask_epi8(_mm256_or_si256(m.r[0], m.r[1])) != 0;
  }

  // Two whole registers: a memcpy here is compiled as four halves.
  [[gnu::target("avx2")]] static void copy64(char* to, const char* from) {
    const __m256i low =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __m256i high =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), high);
  }

  // f compiled for AVX2 and the bit instructions, with all it calls inlined
  // into it: the features that the rows of this layer's kernels in the
  // kernel table ask for.
  template <auto f, class... A>
  [[gnu::target("avx2,bmi,bmi2,popcnt"), gnu::flatten]] static auto compiled(
      A... a) {
    return f(a...);
  }

 private:
  [[gnu::target("avx2")]] static __m256i nibble_table(
      const std::array<std::uint8_t, 16>& t) {
    return kept(_mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(t.data()))));
  }

  Byte nibble_{0x0F};
  Byte any_bit_{0x7F};
  Byte digit_shift_{static_cast<char>('0' + 128)};
  Byte digit_limit_{static_cast<char>(-128 + 10)};
  Byte c2_{static_cast<char>(0xC2)};
  Byte c3_{static_cast<char>(0xC3)};
  __m256i low_table_, high_table_, c2_high_table_, c3_high_table_;
};

static_assert(simd_scanner::Utf8SimdLayer<Avx2>);

}  // namespace

extern const Kernel avx2_patch_kernel =
    layer_kernels::patch<Avx2>("avx2_patch");
extern const Kernel avx2_lists_kernel =
    layer_kernels::lists<Avx2>("avx2_lists");
extern const Kernel avx2_kernel = layer_kernels::lists_or_patch<Avx2>("avx2");

}  // namespace uniform

#endif
