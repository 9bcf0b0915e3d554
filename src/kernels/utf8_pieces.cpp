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

// The bytes of an 8-byte word that are not plain ASCII, or are the
// placeholder, as the high bit of each: bytes equal to the placeholder
// become zero bytes of y, found as in the classic test for a zero byte. A
// false hit can only stand above a true one, and the lowest hit is all that
// is used.
std::uint64_t to_translate(std::uint64_t x) {
  constexpr std::uint64_t placeholders =
      ones * static_cast<unsigned char>(utf8_placeholder);
  const std::uint64_t y = x ^ placeholders;
  return (x & highs) | ((y - ones) & ~y & highs);
}

// Copies the plain ASCII that starts p[i, n) to out, eight bytes at a time
// (most of a Portuguese text is runs of ASCII between accented letters),
// and returns where it ends. out must have 8 bytes of room past what it
// keeps: a whole word is stored before its end is known.
std::size_t copy_ascii(const unsigned char* p, std::size_t i, std::size_t n,
                       char*& out) {
  for (; i + 8 <= n; i += 8, out += 8) {
    std::uint64_t x;
    std::memcpy(&x, p + i, 8);
    std::memcpy(out, &x, 8);
    if (const std::uint64_t hits = to_translate(x); hits != 0) {
      const auto k = static_cast<std::size_t>(__builtin_ctzll(hits)) / 8;
      out += k;
      return i + k;
    }
  }
  for (; i < n && p[i] < 0x80 && p[i] != utf8_placeholder; ++i) {
    *out++ = static_cast<char>(p[i]);
  }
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
  scratch.text.reserve(n + 8);
  scratch.kept.clear();
  scratch.kept_bytes = 0;
  char* out = scratch.text.data();
  for (std::size_t i = copy_ascii(p, 0, n, out); i != n;
       i = copy_ascii(p, i, n, out)) {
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
    scratch.kept_bytes += i - begin;
  }
  scratch.text.resize(static_cast<std::size_t>(out - scratch.text.data()));
}

void utf8_of_latin1(std::string_view latin1, std::string_view utf8,
                    const Utf8Scratch& scratch, PieceBuffer& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(latin1.data());
  const std::size_t n = latin1.size();
  // Each byte at most two, and each placeholder what it stands for.
  char* const start = out.room(2 * n + scratch.kept_bytes + 8);
  char* o = start;
  std::size_t next_kept = 0;
  for (std::size_t i = copy_ascii(p, 0, n, o); i != n;
       i = copy_ascii(p, i, n, o)) {
    if (p[i] == utf8_placeholder) {
      const Utf8Scratch::Span kept = scratch.kept[next_kept++];
      std::memcpy(o, utf8.data() + kept.begin, kept.size);
      o += kept.size;
    } else {
      *o++ = static_cast<char>(utf8::lead_of(p[i]));
      *o++ = static_cast<char>(utf8::continuation_of(p[i]));
    }
    ++i;
  }
  out.commit(static_cast<std::size_t>(o - start));
}

void normalise_utf8_piece(const Kernel& kernel, std::string_view piece,
                          bool continues_line, PieceBuffer& out,
                          Utf8Scratch& scratch) {
  if (kernel.normalise_utf8 != nullptr) {
    const std::size_t mark = out.size();
    if (kernel.normalise_utf8(piece, continues_line, out)) return;
    out.resize(mark);
  }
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
