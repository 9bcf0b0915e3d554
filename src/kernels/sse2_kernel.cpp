// The SSE2 layer: 64 bytes in four registers of 16, and the letter set, and
// the two-byte letters of UTF-8 text, by byte arithmetic (sse2_letters.h),
// SSE2 having no byte shuffle.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "kernels/kernel.h"
#include "kernels/layer_kernels.h"
#include "kernels/simd_scanner.h"
#include "kernels/sse2_letters.h"

namespace uniform {

namespace {

// On 32-bit x86 SSE2 is not in the baseline, so every function here that
// touches a register names it.
struct Sse2 : simd_scanner::VectorMasks<Sse2> {
  // Four registers of 16 bytes give the 64 that one mask covers. any() names the four one by one
  // and bits() shifts by 16 for each, so both depend on this count too.
  static constexpr int registers = 4;

  struct Byte {
    [[gnu::target("sse2")]] explicit Byte(char c) : r(_mm_set1_epi8(c)) {}
    __m128i r;
  };

  struct Bytes {
    // A plain Bytes m leaves these unset, so each function below must fill all of them; the
    // scanner's empty mask comes from Bytes{}, which zeroes them.
    __m128i r[registers];

    [[gnu::target("sse2")]] Bytes operator|(const Bytes& o) const {
      Bytes m;
      for (int i = 0; i < registers; ++i) m.r[i] = _mm_or_si128(r[i], o.r[i]);
      return m;
    }
    [[gnu::target("sse2")]] Bytes operator&(const Bytes& o) const {
      Bytes m;
      for (int i = 0; i < registers; ++i) m.r[i] = _mm_and_si128(r[i], o.r[i]);
      return m;
    }
  };
  using Mask = Bytes;  // the top bit of each byte
  using Zeros = Mask;

  [[gnu::target("sse2")]] Bytes load(const unsigned char* p) const {
    Bytes v;
    for (int i = 0; i < registers; ++i) {
      // Unaligned loads, since the scanner also reads from p + 1 and further on. All 64 bytes from
      // p must be readable, even where they run past the block.
      v.r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    }
    return v;
  }

  [[gnu::target("sse2")]] Mask eq(const Bytes& v, const Byte& c) const {
    Mask m;
    for (int i = 0; i < registers; ++i) m.r[i] = _mm_cmpeq_epi8(v.r[i], c.r);
    return m;
  }
  using VectorMasks::eq;

  [[gnu::target("sse2")]] Mask and_not(const Mask& a, const Mask& b) const {
    Mask m;
    // The instruction complements its first operand, hence b before a.
    for (int i = 0; i < registers; ++i)
      m.r[i] = _mm_andnot_si128(b.r[i], a.r[i]);
    return m;
  }

  [[gnu::target("sse2")]] Mask digits(const Bytes& v) const {
    return sse2_letters::digits(*this, v);
  }

  [[gnu::target("sse2")]] simd_scanner::ByteClasses<Mask> classes(
      const Bytes& v) const {
    return {sse2_letters::joins_always(*this, v), digits(v)};
  }

  [[gnu::target("sse2")]] Mask pair_letters(const Bytes& lead,
                                            const Bytes& next) const {
    return sse2_letters::pair_letters(*this, lead, next);
  }

  [[gnu::target("sse2")]] std::uint64_t bits(const Mask& m) const {
    std::uint64_t b = 0;
    for (int i = 0; i < registers; ++i) {
      const auto half = static_cast<std::uint32_t>(_mm_movemask_epi8(m.r[i]));
      // Widened before the shift, as the last register moves up by 48. Byte 3 of register 2 lands
      // on bit 35.
      b |= std::uint64_t{half} << (16 * i);
    }
    return b;
  }

  [[gnu::target("sse2")]] bool any(const Mask& m) const {
    // A top bit set in any register survives the ORs, so one movemask answers for all 64 bytes.
    const __m128i all = _mm_or_si128(_mm_or_si128(m.r[0], m.r[1]),
                                     _mm_or_si128(m.r[2], m.r[3]));
    return _mm_movemask_epi8(all) != 0;
  }

  static void copy64(char* to, const char* from) { std::memcpy(to, from, 64); }

  // f compiled for SSE2, with all it calls inlined into it: on 32-bit x86
  // SSE2 is not in the baseline, and the kernel table's row asks for it.
  template <auto f, class... A>
  [[gnu::target("sse2"), gnu::flatten]] static auto compiled(A... a) {
    return f(a...);
  }

  // The byte arithmetic of sse2_letters.h, against constants: what
  // ScalarLanes models, an instruction each.
  [[gnu::target("sse2")]] Bytes eq(const Bytes& v, unsigned char c) const {
    // The cast may turn 0xC3 negative, but the bits stay the same and equality looks at nothing
    // else.
    return eq(v, Byte(static_cast<char>(c)));
  }
  [[gnu::target("sse2")]] Bytes set_bits(const Bytes& v,
                                         unsigned char c) const {
    const __m128i bits = _mm_set1_epi8(static_cast<char>(c));
    Bytes m;
    for (int i = 0; i < registers; ++i) m.r[i] = _mm_or_si128(v.r[i], bits);
    return m;
  }
  [[gnu::target("sse2")]] Bytes clear_bits(const Bytes& v,
                                           unsigned char c) const {
    const __m128i bits = _mm_set1_epi8(static_cast<char>(c));
    Bytes m;
    for (int i = 0; i < registers; ++i) m.r[i] = _mm_andnot_si128(bits, v.r[i]);
    return m;
  }
  [[gnu::target("sse2")]] Bytes in_range(const Bytes& v, unsigned char lo,
                                         unsigned char hi) const {
    // For '0' to '9' the shift is 176 and the limit -118. '5' moves to -123 and passes, ':' to
    // -118 and fails, and '/' wraps round to 127 and fails.
    const __m128i shift =
        _mm_set1_epi8(static_cast<char>(sse2_letters::range_shift(lo)));
    const __m128i limit = _mm_set1_epi8(sse2_letters::range_limit(lo, hi));
    Bytes m;
    for (int i = 0; i < registers; ++i) {
      m.r[i] = _mm_cmplt_epi8(_mm_sub_epi8(v.r[i], shift), limit);
    }
    return m;
  }
};

static_assert(simd_scanner::Utf8SimdLayer<Sse2>);

}  // namespace

extern const Kernel sse2_kernel = layer_kernels::patch<Sse2>("sse2");

}  // namespace uniform

#endif
