#include "kernels/utf8_pieces.h"

#include <cstdint>
#include <cstring>

#include "rules/byte_classes.h"
#include "rules/utf8_text.h"

namespace uniform {

static_assert(joins_class(static_cast<unsigned char>(utf8_placeholder)) ==
              Joins::never);

namespace {

using utf8::is_continuation;
using utf8::is_latin1_lead;

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t highs = 0x8080808080808080;

// The first byte of p[i, n) that is not ASCII or is the placeholder, eight
// bytes at a time: most of a Portuguese text is runs of ASCII between
// accented letters.
std::size_t next_to_translate(const unsigned char* p, std::size_t i,
                              std::size_t n) {
  constexpr std::uint64_t placeholders =
      ones * static_cast<unsigned char>(utf8_placeholder);
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, p + i, 8);
    // Bytes equal to the placeholder become zero bytes of y, found as in
    // the classic test for a zero byte; a false hit can only stand above a
    // true one, and the lowest hit is all that is used.
    const std::uint64_t y = x ^ placeholders;
    const std::uint64_t hits = (x & highs) | ((y - ones) & ~y & highs);
    if (hits != 0) {
      return i + static_cast<std::size_t>(__builtin_ctzll(hits)) / 8;
    }
  }
  while (i < n && p[i] < 0x80 && p[i] != utf8_placeholder) ++i;
  return i;
}

bool latin1_pair_at(const unsigned char* p, std::size_t i, std::size_t n) {
  return is_latin1_lead(p[i]) && i + 1 < n && is_continuation(p[i + 1]);
}

std::string_view without_zeros(std::string_view piece, PieceBuffer& buffer) {
  if (std::memchr(piece.data(), 0, piece.size()) == nullptr) return piece;
  buffer.clear();
  buffer.reserve(piece.size());
  char* out = buffer.data();
  for (const char c : piece) {
    *out = c;
    out += c != 0;
  }
  buffer.resize(static_cast<std::size_t>(out - buffer.data()));
  return {buffer.data(), buffer.size()};
}

}  // namespace

void latin1_of_utf8(std::string_view utf8, Utf8Scratch& scratch) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  scratch.text.clear();
  scratch.text.reserve(n);
  scratch.kept.clear();
  char* out = scratch.text.data();
  std::size_t i = 0;
  for (;;) {
    const std::size_t j = next_to_translate(p, i, n);
    std::memcpy(out, p + i, j - i);
    out += j - i;
    if (j == n) break;
    i = j;
    if (latin1_pair_at(p, i, n)) {
      *out++ = static_cast<char>(utf8::latin1_of(p[i], p[i + 1]));
      i += 2;
      continue;
    }
    const std::size_t begin = i++;
    while (i < n && (p[i] >= 0x80 || p[i] == utf8_placeholder) &&
           !latin1_pair_at(p, i, n)) {
      ++i;
    }
    *out++ = utf8_placeholder;
    scratch.kept.push_back({begin, i - begin});
  }
  scratch.text.resize(static_cast<std::size_t>(out - scratch.text.data()));
}

void utf8_of_latin1(std::string_view latin1, std::string_view utf8,
                    const Utf8Scratch& scratch, PieceBuffer& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(latin1.data());
  const std::size_t n = latin1.size();
  std::size_t next_kept = 0;
  std::size_t i = 0;
  for (;;) {
    const std::size_t j = next_to_translate(p, i, n);
    out.append(latin1.data() + i, j - i);
    if (j == n) break;
    i = j;
    if (p[i] == utf8_placeholder) {
      const Utf8Scratch::Span kept = scratch.kept[next_kept++];
      out.append(utf8.data() + kept.begin, kept.size);
    } else {
      const char pair[2] = {static_cast<char>(utf8::lead_of(p[i])),
                            static_cast<char>(utf8::continuation_of(p[i]))};
      out.append(pair, 2);
    }
    ++i;
  }
}

void normalise_utf8_piece(const Kernel& kernel, std::string_view piece,
                          bool continues_line, PieceBuffer& out,
                          Utf8Scratch& scratch) {
  // Zero bytes go first, as in Latin-1 text: the rules, and the decoding,
  // read across them as if they were not there.
  const std::string_view utf8 = without_zeros(piece, scratch.without_zeros);
  latin1_of_utf8(utf8, scratch);
  scratch.normalised.clear();
  normalise_piece(kernel, {scratch.text.data(), scratch.text.size()},
                  continues_line, scratch.normalised);
  utf8_of_latin1({scratch.normalised.data(), scratch.normalised.size()}, utf8,
                 scratch, out);
}

}  // namespace uniform
