// SSE2 and AVX2 kernels: compare a whole register of bytes at once against
// the trigger candidates and newlines, and, in blocks that hold a
// candidate, against the classes of bytes that decide where words end.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstdint>

#include "kernel.h"
#include "trigger_scan.h"

namespace uniform {

namespace {

using trigger_scan::BlockMasks;

// Bits of one register's worth of bytes starting at p (16 of them for SSE2,
// 32 for AVX2): the candidates (see BlockMasks) and the newlines.
struct Bits {
  std::uint32_t candidates;
  std::uint32_t newlines;
};

__attribute__((target("sse2"))) inline __m128i eq(__m128i v, char c) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}

__attribute__((target("sse2"))) inline __m128i load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Unsigned v - '0' < 10, as a signed compare after shifting by 128.
__attribute__((target("sse2"))) inline __m128i digits16(__m128i v) {
  return _mm_cmplt_epi8(
      _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>('0' + 128))),
      _mm_set1_epi8(static_cast<char>(-128 + 10)));
}

__attribute__((target("sse2"))) inline Bits bits16(const unsigned char* p) {
  const __m128i v0 = load(p), v1 = load(p + 1);
  const __m128i t1 = eq(v1, 't');
  const __m128i starts =
      _mm_or_si128(_mm_and_si128(eq(v0, 'w'), eq(v1, 'w')),
                   _mm_and_si128(_mm_or_si128(eq(v0, 'f'), eq(v0, 'h')), t1));
  const __m128i candidates = _mm_or_si128(
      _mm_or_si128(digits16(v0), eq(v0, '@')), _mm_or_si128(starts, eq(v0, 0)));
  return {static_cast<std::uint32_t>(_mm_movemask_epi8(candidates)),
          static_cast<std::uint32_t>(_mm_movemask_epi8(eq(v0, '\n')))};
}

// The letter set, without a table look-up: digits, ASCII letters (either
// case, by setting the 0x20 bit), 0xAA, 0xB0, and from 0xC0 up the accented
// letters, where clearing the 0x20 bit folds the small letters onto the
// capitals, whose gaps are 0xC5, 0xC6, 0xD0, 0xD7, 0xD8 and 0xDD up.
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

__attribute__((target("sse2"))) inline std::uint64_t mask16(__m128i m,
                                                            unsigned shift) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(m))}
         << shift;
}

__attribute__((target("sse2"))) inline void words16(
    const unsigned char* p, unsigned shift, trigger_scan::WordMasks& w) {
  const __m128i v0 = load(p), v1 = load(p + 1), v2 = load(p + 2),
                v3 = load(p + 3);
  const __m128i digit = digits16(v0);
  const __m128i t1 = eq(v1, 't');
  const __m128i site = _mm_or_si128(
      _mm_and_si128(eq(v0, 'w'), _mm_and_si128(eq(v1, 'w'), eq(v2, 'w'))),
      _mm_or_si128(_mm_and_si128(eq(v0, 'f'), _mm_and_si128(t1, eq(v2, 'p'))),
                   _mm_and_si128(_mm_and_si128(eq(v0, 'h'), t1),
                                 _mm_and_si128(eq(v2, 't'), eq(v3, 'p')))));
  const __m128i at = eq(v0, '@');
  w.always |= mask16(
      _mm_or_si128(letters16(v0, digit), _mm_or_si128(at, eq(v0, '/'))), shift);
  w.colons |= mask16(eq(v0, ':'), shift);
  w.commas |= mask16(eq(v0, ','), shift);
  w.stops |= mask16(eq(v0, '.'), shift);
  w.spaces |= mask16(eq(v0, ' '), shift);
  w.digits |= mask16(digit, shift);
  w.ats |= mask16(at, shift);
  w.sites |= mask16(site, shift);
}

__attribute__((target("avx2"))) inline __m256i eq(__m256i v, char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

__attribute__((target("avx2"))) inline __m256i load32(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline __m256i digits32(__m256i v) {
  return _mm256_cmpgt_epi8(
      _mm256_set1_epi8(static_cast<char>(-128 + 10)),
      _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>('0' + 128))));
}

__attribute__((target("avx2"))) inline Bits bits32(const unsigned char* p) {
  const __m256i v0 = load32(p), v1 = load32(p + 1);
  const __m256i t1 = eq(v1, 't');
  const __m256i starts = _mm256_or_si256(
      _mm256_and_si256(eq(v0, 'w'), eq(v1, 'w')),
      _mm256_and_si256(_mm256_or_si256(eq(v0, 'f'), eq(v0, 'h')), t1));
  const __m256i candidates =
      _mm256_or_si256(_mm256_or_si256(digits32(v0), eq(v0, '@')),
                      _mm256_or_si256(starts, eq(v0, 0)));
  return {static_cast<std::uint32_t>(_mm256_movemask_epi8(candidates)),
          static_cast<std::uint32_t>(_mm256_movemask_epi8(eq(v0, '\n')))};
}

__attribute__((target("avx2"))) inline __m256i letters32(__m256i v,
                                                         __m256i digit) {
  const __m256i alpha = _mm256_cmpgt_epi8(
      _mm256_set1_epi8(static_cast<char>(-128 + 26)),
      _mm256_sub_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)),
                      _mm256_set1_epi8(static_cast<char>('a' + 128))));
  const __m256i folded =
      _mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xDF)));
  const __m256i high = _mm256_and_si256(
      _mm256_cmpeq_epi8(
          _mm256_max_epu8(v, _mm256_set1_epi8(static_cast<char>(0xC0))), v),
      _mm256_cmpeq_epi8(
          _mm256_min_epu8(folded, _mm256_set1_epi8(static_cast<char>(0xDC))),
          folded));
  const __m256i gaps = _mm256_or_si256(
      _mm256_or_si256(eq(folded, static_cast<char>(0xC5)),
                      eq(folded, static_cast<char>(0xC6))),
      _mm256_or_si256(eq(folded, static_cast<char>(0xD0)),
                      _mm256_or_si256(eq(folded, static_cast<char>(0xD7)),
                                      eq(folded, static_cast<char>(0xD8)))));
  const __m256i signs = _mm256_or_si256(eq(v, static_cast<char>(0xAA)),
                                        eq(v, static_cast<char>(0xB0)));
  return _mm256_or_si256(
      _mm256_or_si256(digit, alpha),
      _mm256_or_si256(_mm256_andnot_si256(gaps, high), signs));
}

__attribute__((target("avx2"))) inline std::uint64_t mask32(__m256i m,
                                                            unsigned shift) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(m))}
         << shift;
}

__attribute__((target("avx2"))) inline void words32(
    const unsigned char* p, unsigned shift, trigger_scan::WordMasks& w) {
  const __m256i v0 = load32(p), v1 = load32(p + 1), v2 = load32(p + 2),
                v3 = load32(p + 3);
  const __m256i digit = digits32(v0);
  const __m256i t1 = eq(v1, 't');
  const __m256i site = _mm256_or_si256(
      _mm256_and_si256(eq(v0, 'w'), _mm256_and_si256(eq(v1, 'w'), eq(v2, 'w'))),
      _mm256_or_si256(
          _mm256_and_si256(eq(v0, 'f'), _mm256_and_si256(t1, eq(v2, 'p'))),
          _mm256_and_si256(_mm256_and_si256(eq(v0, 'h'), t1),
                           _mm256_and_si256(eq(v2, 't'), eq(v3, 'p')))));
  const __m256i at = eq(v0, '@');
  w.always |= mask32(
      _mm256_or_si256(letters32(v0, digit), _mm256_or_si256(at, eq(v0, '/'))),
      shift);
  w.colons |= mask32(eq(v0, ':'), shift);
  w.commas |= mask32(eq(v0, ','), shift);
  w.stops |= mask32(eq(v0, '.'), shift);
  w.spaces |= mask32(eq(v0, ' '), shift);
  w.digits |= mask32(digit, shift);
  w.ats |= mask32(at, shift);
  w.sites |= mask32(site, shift);
}

// Puts the bits of consecutive registers together into one block's masks.
inline void add(BlockMasks& m, const Bits& b, unsigned shift) {
  m.candidates |= std::uint64_t{b.candidates} << shift;
  m.newlines |= std::uint64_t{b.newlines} << shift;
}

struct Sse2Scanner {
  __attribute__((target("sse2"))) static BlockMasks scan(
      const unsigned char* p) {
    BlockMasks m;
    for (unsigned i = 0; i < 64; i += 16) add(m, bits16(p + i), i);
    return m;
  }
  __attribute__((target("sse2"))) static trigger_scan::WordMasks words(
      const unsigned char* p) {
    trigger_scan::WordMasks w;
    for (unsigned i = 0; i < 64; i += 16) words16(p + i, i, w);
    return w;
  }
};

struct Avx2Scanner {
  __attribute__((target("avx2"))) static BlockMasks scan(
      const unsigned char* p) {
    BlockMasks m;
    add(m, bits32(p), 0);
    add(m, bits32(p + 32), 32);
    return m;
  }
  __attribute__((target("avx2"))) static trigger_scan::WordMasks words(
      const unsigned char* p) {
    trigger_scan::WordMasks w;
    words32(p, 0, w);
    words32(p + 32, 32, w);
    return w;
  }
};

// The loops are instantiated inside functions compiled for each target, so
// that the scanners inline into them.
__attribute__((target("sse2"), flatten)) PieceResult normalise_sse2(
    std::string_view piece, bool continues_line, PieceBuffer& out) {
  return trigger_scan::normalise<Sse2Scanner>(piece, continues_line, out);
}

__attribute__((target("avx2"), flatten)) PieceResult normalise_avx2(
    std::string_view piece, bool continues_line, PieceBuffer& out) {
  return trigger_scan::normalise<Avx2Scanner>(piece, continues_line, out);
}

}  // namespace

extern const Kernel sse2_kernel{"sse2", normalise_sse2};
extern const Kernel avx2_kernel{"avx2", normalise_avx2};

}  // namespace uniform

#endif
