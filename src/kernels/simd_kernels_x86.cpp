// SSE2 and AVX2 kernels: compare a whole register of bytes at once against
// the triggers, newlines and zero bytes, and fall back to the table kernel's
// byte-at-a-time logic only for the last few bytes of a piece.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstdint>

#include "kernel.h"
#include "trigger_scan.h"

namespace uniform {

namespace {

// The tail of a piece, byte by byte, with the same rules as the vector loop.
trigger_scan::Stop find_tail(const unsigned char* p, std::size_t from,
                             std::size_t n, std::uint64_t& lines) {
  for (std::size_t i = from; i < n; ++i) {
    if (p[i] == 0) return {i, true};
    if (p[i] == '\n') ++lines;
    if (trigger_scan::trigger_at(p, i, n)) return {i, false};
  }
  return {n, false};
}

// Counts the newlines before the first trigger of a block, or all of them.
inline trigger_scan::Stop stop_in_block(std::uint32_t triggers,
                                        std::uint32_t newlines,
                                        std::uint32_t zeros, std::size_t at,
                                        std::uint64_t& lines, bool& stopped) {
  stopped = (triggers | zeros) != 0;
  if (zeros != 0) return {at, true};
  if (triggers == 0) {
    lines += static_cast<unsigned>(__builtin_popcount(newlines));
    return {at, false};
  }
  const unsigned first = static_cast<unsigned>(__builtin_ctz(triggers));
  lines += static_cast<unsigned>(
      __builtin_popcount(newlines & ((std::uint32_t{1} << first) - 1)));
  return {at + first, false};
}

__attribute__((target("sse2"))) inline __m128i eq16(__m128i v, char c) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}

struct Sse2Finder {
  __attribute__((target("sse2"))) static trigger_scan::Stop find(
      const unsigned char* p, std::size_t from, std::size_t n,
      std::uint64_t& lines) {
    // Each block reads 3 bytes past its end, for the longest trigger.
    while (from + 16 + 3 <= n) {
      const auto* q = reinterpret_cast<const __m128i*>(p + from);
      const __m128i v0 = _mm_loadu_si128(q);
      const __m128i v1 = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(p + from + 1));
      const __m128i v2 = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(p + from + 2));
      const __m128i v3 = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(p + from + 3));
      const __m128i digit = _mm_cmplt_epi8(
          _mm_sub_epi8(v0, _mm_set1_epi8(static_cast<char>('0' + 128))),
          _mm_set1_epi8(static_cast<char>(-128 + 10)));
      const __m128i t1 = eq16(v1, 't');
      const __m128i site = _mm_or_si128(
          _mm_or_si128(_mm_and_si128(eq16(v0, 'w'),
                                     _mm_and_si128(eq16(v1, 'w'),
                                                   eq16(v2, 'w'))),
                       _mm_and_si128(eq16(v0, 'f'),
                                     _mm_and_si128(t1, eq16(v2, 'p')))),
          _mm_and_si128(_mm_and_si128(eq16(v0, 'h'), t1),
                        _mm_and_si128(eq16(v2, 't'), eq16(v3, 'p'))));
      const __m128i trig = _mm_or_si128(_mm_or_si128(digit, eq16(v0, '@')),
                                        site);
      bool stopped = false;
      const trigger_scan::Stop stop = stop_in_block(
          static_cast<std::uint32_t>(_mm_movemask_epi8(trig)),
          static_cast<std::uint32_t>(_mm_movemask_epi8(eq16(v0, '\n'))),
          static_cast<std::uint32_t>(_mm_movemask_epi8(eq16(v0, 0))), from,
          lines, stopped);
      if (stopped) return stop;
      from += 16;
    }
    return find_tail(p, from, n, lines);
  }
};

__attribute__((target("avx2"))) inline __m256i eq32(__m256i v, char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

struct Avx2Finder {
  __attribute__((target("avx2"))) static trigger_scan::Stop find(
      const unsigned char* p, std::size_t from, std::size_t n,
      std::uint64_t& lines) {
    while (from + 32 + 3 <= n) {
      const __m256i v0 = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(p + from));
      const __m256i v1 = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(p + from + 1));
      const __m256i v2 = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(p + from + 2));
      const __m256i v3 = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(p + from + 3));
      // Unsigned v0 - '0' < 10, as a signed compare after shifting by 128.
      const __m256i digit = _mm256_cmpgt_epi8(
          _mm256_set1_epi8(static_cast<char>(-128 + 10)),
          _mm256_sub_epi8(v0, _mm256_set1_epi8(static_cast<char>('0' + 128))));
      const __m256i t1 = eq32(v1, 't');
      const __m256i site = _mm256_or_si256(
          _mm256_or_si256(
              _mm256_and_si256(eq32(v0, 'w'),
                               _mm256_and_si256(eq32(v1, 'w'), eq32(v2, 'w'))),
              _mm256_and_si256(eq32(v0, 'f'),
                               _mm256_and_si256(t1, eq32(v2, 'p')))),
          _mm256_and_si256(_mm256_and_si256(eq32(v0, 'h'), t1),
                           _mm256_and_si256(eq32(v2, 't'), eq32(v3, 'p'))));
      const __m256i trig =
          _mm256_or_si256(_mm256_or_si256(digit, eq32(v0, '@')), site);
      bool stopped = false;
      const trigger_scan::Stop stop = stop_in_block(
          static_cast<std::uint32_t>(_mm256_movemask_epi8(trig)),
          static_cast<std::uint32_t>(_mm256_movemask_epi8(eq32(v0, '\n'))),
          static_cast<std::uint32_t>(_mm256_movemask_epi8(eq32(v0, 0))), from,
          lines, stopped);
      if (stopped) return stop;
      from += 32;
    }
    return find_tail(p, from, n, lines);
  }
};

PieceResult normalise_sse2(std::string_view piece, bool continues_line,
                           PieceBuffer& out) {
  return trigger_scan::normalise<Sse2Finder>(piece, continues_line, out);
}

PieceResult normalise_avx2(std::string_view piece, bool continues_line,
                           PieceBuffer& out) {
  return trigger_scan::normalise<Avx2Finder>(piece, continues_line, out);
}

}  // namespace

extern const Kernel sse2_kernel{"sse2", normalise_sse2};
extern const Kernel avx2_kernel{"avx2", normalise_avx2};

}  // namespace uniform

#endif
