// SSE2 and AVX2 kernels: compare a whole register of bytes at once against
// the classes of bytes that decide where words end and which of them get a
// label, and hand the bits to the block kernel.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "kernels/block_kernel.h"
#include "kernels/kernel.h"
#include "kernels/nibble_classes.h"

namespace uniform {

namespace {

using block_kernel::TriggerMasks;
using word_bits::BlockMasks;

// The masks of one register's worth of bytes (16 for SSE2, 32 for AVX2),
// as in BlockMasks.
struct RegisterMasks {
  std::uint32_t joins;
  std::uint32_t colons;
  std::uint32_t digits;
  std::uint32_t ats;
  std::uint32_t sites;
};

// And as in TriggerMasks.
struct RegisterTriggers {
  std::uint32_t triggers;
  std::uint32_t newlines;
};

// Puts the masks of consecutive registers together into one block's.
inline void add(BlockMasks& b, const RegisterMasks& r, unsigned shift) {
  b.joins |= std::uint64_t{r.joins} << shift;
  b.colons |= std::uint64_t{r.colons} << shift;
  b.digits |= std::uint64_t{r.digits} << shift;
  b.ats |= std::uint64_t{r.ats} << shift;
  b.sites |= std::uint64_t{r.sites} << shift;
}

inline void add(TriggerMasks& s, const RegisterTriggers& r, unsigned shift) {
  s.triggers |= std::uint64_t{r.triggers} << shift;
  s.newlines |= std::uint64_t{r.newlines} << shift;
}

__attribute__((target("sse2"))) inline __m128i eq(__m128i v, char c) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}

__attribute__((target("sse2"))) inline __m128i load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("sse2"))) inline std::uint32_t mask(__m128i m) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(m));
}

// Unsigned v - '0' < 10, as a signed compare after shifting by 128.
__attribute__((target("sse2"))) inline __m128i digits16(__m128i v) {
  return _mm_cmplt_epi8(
      _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>('0' + 128))),
      _mm_set1_epi8(static_cast<char>(-128 + 10)));
}

// The letter set, without a byte shuffle (SSE2 has none): digits, ASCII
// letters (either case, by setting the 0x20 bit), 0xAA, 0xB0, and from 0xC0
// up the accented letters, where clearing the 0x20 bit folds the small
// letters onto the capitals, whose gaps are 0xC5, 0xC6, 0xD0, 0xD7, 0xD8 and
// 0xDD up.
__attribute__((target("sse2"))) inline __m128i letters16(__m128i v,
                                                         __m128i digit) {
  const __m128i alpha =
      _mm_cmplt_epi8(_mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)),
                                  _mm_set1_epi8(static_cast<char>('a' + 128))),
                     _mm_set1_epi8(static_cast<char>(-128 + 26)));
  const __m128i folded =
      _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xDF)));
  const __m128i high = _mm_and_si128(
      _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(0xC0))),
                     v),
      _mm_cmpeq_epi8(
          _mm_min_epu8(folded, _mm_set1_epi8(static_cast<char>(0xDC))),
          folded));
  const __m128i gaps = _mm_or_si128(
      _mm_or_si128(eq(folded, static_cast<char>(0xC5)),
                   eq(folded, static_cast<char>(0xC6))),
      _mm_or_si128(eq(folded, static_cast<char>(0xD0)),
                   _mm_or_si128(eq(folded, static_cast<char>(0xD7)),
                                eq(folded, static_cast<char>(0xD8)))));
  const __m128i signs = _mm_or_si128(eq(v, static_cast<char>(0xAA)),
                                     eq(v, static_cast<char>(0xB0)));
  return _mm_or_si128(_mm_or_si128(digit, alpha),
                      _mm_or_si128(_mm_andnot_si128(gaps, high), signs));
}

// Where "www", "ftp" or "http" starts, from the bytes at p and the 3 after.
__attribute__((target("sse2"))) inline __m128i sites16(const unsigned char* p,
                                                       __m128i v0) {
  const __m128i v1 = load(p + 1), v2 = load(p + 2), v3 = load(p + 3);
  const __m128i t1 = eq(v1, 't');
  return _mm_or_si128(
      _mm_and_si128(eq(v0, 'w'), _mm_and_si128(eq(v1, 'w'), eq(v2, 'w'))),
      _mm_or_si128(_mm_and_si128(eq(v0, 'f'), _mm_and_si128(t1, eq(v2, 'p'))),
                   _mm_and_si128(_mm_and_si128(eq(v0, 'h'), t1),
                                 _mm_and_si128(eq(v2, 't'), eq(v3, 'p')))));
}

// Commas and full stops that join, by the byte after them.
__attribute__((target("sse2"))) inline __m128i joining_marks16(__m128i v0,
                                                               __m128i v1) {
  return _mm_or_si128(_mm_andnot_si128(eq(v1, ' '), eq(v0, ',')),
                      _mm_andnot_si128(eq(v1, '\n'), eq(v0, '.')));
}

// The first look at a block: digits, '@' and the starts of sites, roughly;
// those starts are also gathered in maybe.
__attribute__((target("sse2"))) inline RegisterTriggers triggers16(
    const unsigned char* p, __m128i& zeros, __m128i& maybe) {
  const __m128i v0 = load(p), v1 = load(p + 1);
  const __m128i maybe_sites = _mm_or_si128(
      _mm_and_si128(eq(v0, 'w'), eq(v1, 'w')),
      _mm_and_si128(_mm_or_si128(eq(v0, 'f'), eq(v0, 'h')), eq(v1, 't')));
  zeros = _mm_or_si128(zeros, eq(v0, 0));
  maybe = _mm_or_si128(maybe, maybe_sites);
  return {
      mask(_mm_or_si128(_mm_or_si128(digits16(v0), eq(v0, '@')), maybe_sites)),
      mask(eq(v0, '\n'))};
}

__attribute__((target("sse2"))) inline RegisterMasks masks16(
    const unsigned char* p, bool sites) {
  const __m128i v0 = load(p), v1 = load(p + 1);
  const __m128i digit = digits16(v0);
  const __m128i at = eq(v0, '@'), colon = eq(v0, ':');
  const __m128i always =
      _mm_or_si128(letters16(v0, digit), _mm_or_si128(at, eq(v0, '/')));
  return {
      mask(_mm_or_si128(_mm_or_si128(always, colon), joining_marks16(v0, v1))),
      mask(colon), mask(digit), mask(at), sites ? mask(sites16(p, v0)) : 0};
}

class Sse2Scanner {
 public:
  __attribute__((target("sse2"))) Sse2Scanner() : zeros_(_mm_setzero_si128()) {}
  __attribute__((target("sse2"))) TriggerMasks triggers(
      const unsigned char* p) {
    TriggerMasks s;
    __m128i maybe = _mm_setzero_si128();
    for (unsigned i = 0; i < 64; i += 16) {
      add(s, triggers16(p + i, zeros_, maybe), i);
    }
    s.maybe_sites = mask(maybe) != 0;
    return s;
  }
  __attribute__((target("sse2"))) static BlockMasks masks(
      const unsigned char* p, bool sites) {
    BlockMasks b;
    for (unsigned i = 0; i < 64; i += 16) add(b, masks16(p + i, sites), i);
    return b;
  }
  __attribute__((target("sse2"))) bool saw_zero() const {
    return mask(zeros_) != 0;
  }

  __attribute__((target("sse2"))) static void copy64(char* to,
                                                     const char* from) {
    std::memcpy(to, from, 64);
  }

 private:
  __m128i zeros_;
};

__attribute__((target("avx2"))) inline __m256i load32(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline std::uint32_t mask(__m256i m) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

// A register of copies of a byte, which the compiler must keep (in a
// register or on the stack) rather than rebuild at each use: with more
// constants than registers, GCC rebuilds them with two or three
// instructions each, every time.
__attribute__((target("avx2"))) inline __m256i kept(__m256i v) {
  asm("" : "+x"(v));
  return v;
}

__attribute__((target("avx2"))) inline __m256i bytes32(char c) {
  return kept(_mm256_set1_epi8(c));
}

__attribute__((target("avx2"))) inline __m256i nibble_table(
    const std::array<std::uint8_t, 16>& t) {
  return kept(_mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(t.data()))));
}

class Avx2Scanner {
 public:
  __attribute__((target("avx2"))) Avx2Scanner()
      : zeros_(_mm256_setzero_si256()),
        w_(bytes32('w')),
        f_(bytes32('f')),
        h_(bytes32('h')),
        t_(bytes32('t')),
        p_(bytes32('p')),
        at_(bytes32('@')),
        colon_(bytes32(':')),
        comma_(bytes32(',')),
        stop_(bytes32('.')),
        space_(bytes32(' ')),
        newline_(bytes32('\n')),
        nibble_(bytes32(0x0F)),
        digit_shift_(bytes32(static_cast<char>('0' + 128))),
        digit_limit_(bytes32(static_cast<char>(-128 + 10))),
        low_table_(nibble_table(nibble_classes::low_table)),
        high_table_(nibble_table(nibble_classes::high_table)) {}

  __attribute__((target("avx2"))) TriggerMasks triggers(
      const unsigned char* p) {
    __m256i maybe_low, maybe_high;
    const RegisterTriggers low = triggers32(p, maybe_low);
    const RegisterTriggers high = triggers32(p + 32, maybe_high);
    TriggerMasks s;
    s.triggers = std::uint64_t{high.triggers} << 32 | low.triggers;
    s.newlines = std::uint64_t{high.newlines} << 32 | low.newlines;
    const __m256i maybe = _mm256_or_si256(maybe_low, maybe_high);
    s.maybe_sites = !_mm256_testz_si256(maybe, maybe);
    return s;
  }

  __attribute__((target("avx2"))) BlockMasks masks(const unsigned char* p,
                                                   bool sites) const {
    BlockMasks b;
    add(b, masks32(p, sites), 0);
    add(b, masks32(p + 32, sites), 32);
    return b;
  }

  __attribute__((target("avx2"))) bool saw_zero() const {
    return mask(zeros_) != 0;
  }

  // Two whole registers: a memcpy here is compiled as four halves.
  __attribute__((target("avx2"))) static void copy64(char* to,
                                                     const char* from) {
    const __m256i low =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __m256i high =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), high);
  }

 private:
  __attribute__((target("avx2"))) static __m256i eq(__m256i v, __m256i c) {
    return _mm256_cmpeq_epi8(v, c);
  }

  // Unsigned v - '0' < 10, as a signed compare after shifting by 128.
  __attribute__((target("avx2"))) __m256i digits32(__m256i v) const {
    return _mm256_cmpgt_epi8(digit_limit_, _mm256_sub_epi8(v, digit_shift_));
  }

  // The first look at a block: digits, '@' and the starts of sites, roughly.
  __attribute__((target("avx2"))) RegisterTriggers triggers32(
      const unsigned char* p, __m256i& maybe_sites) {
    const __m256i v0 = load32(p), v1 = load32(p + 1);
    maybe_sites = _mm256_or_si256(
        _mm256_and_si256(eq(v0, w_), eq(v1, w_)),
        _mm256_and_si256(_mm256_or_si256(eq(v0, f_), eq(v0, h_)), eq(v1, t_)));
    zeros_ =
        _mm256_or_si256(zeros_, _mm256_cmpeq_epi8(v0, _mm256_setzero_si256()));
    return {mask(_mm256_or_si256(_mm256_or_si256(digits32(v0), eq(v0, at_)),
                                 maybe_sites)),
            mask(eq(v0, newline_))};
  }

  // Where "www", "ftp" or "http" starts, from the bytes at p and the 3
  // after.
  __attribute__((target("avx2"))) __m256i sites32(const unsigned char* p,
                                                  __m256i v0) const {
    const __m256i v1 = load32(p + 1), v2 = load32(p + 2), v3 = load32(p + 3);
    const __m256i t1 = eq(v1, t_);
    return _mm256_or_si256(
        _mm256_and_si256(eq(v0, w_), _mm256_and_si256(eq(v1, w_), eq(v2, w_))),
        _mm256_or_si256(
            _mm256_and_si256(eq(v0, f_), _mm256_and_si256(t1, eq(v2, p_))),
            _mm256_and_si256(_mm256_and_si256(eq(v0, h_), t1),
                             _mm256_and_si256(eq(v2, t_), eq(v3, p_)))));
  }

  // The letter set and '@' and '/' by two byte shuffles
  // (nibble_classes.h); commas and full stops that join, by the byte after
  // them.
  __attribute__((target("avx2"))) RegisterMasks masks32(const unsigned char* p,
                                                        bool sites) const {
    const __m256i v0 = load32(p), v1 = load32(p + 1);
    const __m256i low_nibbles = _mm256_and_si256(v0, nibble_);
    const __m256i high_nibbles =
        _mm256_and_si256(_mm256_srli_epi16(v0, 4), nibble_);
    const __m256i classes =
        _mm256_and_si256(_mm256_shuffle_epi8(low_table_, low_nibbles),
                         _mm256_shuffle_epi8(high_table_, high_nibbles));
    const __m256i never = _mm256_cmpeq_epi8(classes, _mm256_setzero_si256());
    const __m256i colon = eq(v0, colon_);
    const __m256i marks =
        _mm256_or_si256(_mm256_andnot_si256(eq(v1, space_), eq(v0, comma_)),
                        _mm256_andnot_si256(eq(v1, newline_), eq(v0, stop_)));
    // The digit bit moved up to the sign bit, which movemask reads.
    const __m256i digit =
        _mm256_slli_epi16(classes, 7 - nibble_classes::digit_bit);
    return {~mask(_mm256_andnot_si256(_mm256_or_si256(colon, marks), never)),
            mask(colon), mask(digit), mask(eq(v0, at_)),
            sites ? mask(sites32(p, v0)) : 0};
  }

  __m256i zeros_;
  __m256i w_, f_, h_, t_, p_, at_, colon_, comma_, stop_, space_, newline_;
  __m256i nibble_, digit_shift_, digit_limit_, low_table_, high_table_;
};

// The loops are instantiated inside functions compiled for each target, so
// that the scanners inline into them.
__attribute__((target("sse2"), flatten)) bool normalise_sse2(
    std::string_view piece, bool continues_line, PieceBuffer& out) {
  return block_kernel::normalise<Sse2Scanner>(piece, continues_line, out);
}

__attribute__((target("avx2"), flatten)) bool normalise_avx2(
    std::string_view piece, bool continues_line, PieceBuffer& out) {
  return block_kernel::normalise<Avx2Scanner>(piece, continues_line, out);
}

}  // namespace

extern const Kernel sse2_kernel{"sse2", normalise_sse2};
extern const Kernel avx2_kernel{"avx2", normalise_avx2};

}  // namespace uniform

#endif
