#include "reference/utf8_loop.h"

#include <vector>

#include "reference/plain_scanner.h"
#include "support/utf8_of_latin1.h"

namespace uniform {

namespace {

// One character of the text: its Latin-1 value, or none for every other
// character and for a byte outside a well-formed sequence.
struct Character {
  int latin1;  // -1: a separator that no rule looks for
  std::string_view bytes;
};

bool in(unsigned char b, unsigned lo, unsigned hi) {
  return b >= lo && b <= hi;
}

// The length of the well-formed sequence at p[0, n), 0 if there is none
// (the table of well-formed byte sequences of the Unicode standard).
std::size_t sequence_length(const unsigned char* p, std::size_t n) {
  const unsigned char b = p[0];
  if (b < 0x80) return 1;
  auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return k < n && in(p[k], lo, hi);
  };
  if (in(b, 0xC2, 0xDF)) return cont(1) ? 2 : 0;
  if (b == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if (in(b, 0xE1, 0xEC) || in(b, 0xEE, 0xEF)) return cont(1) && cont(2) ? 3 : 0;
  if (b == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (b == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (in(b, 0xF1, 0xF3)) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (b == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

std::vector<Character> characters(std::string_view text) {
  std::vector<Character> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = sequence_length(p + i, text.size() - i);
    int latin1 = -1;
    if (len == 1) latin1 = p[i];
    if (len == 2 && p[i] <= 0xC3)
      latin1 = (p[i] & 0x1F) << 6 | (p[i + 1] & 0x3F);
    if (len == 0) len = 1;
    out.push_back({latin1, text.substr(i, len)});
    i += len;
  }
  return out;
}

void scan_line(const std::vector<Character>& line, std::string& out) {
  std::string word;        // in Latin-1, for its class
  std::string word_bytes;  // as it stands in the text
  const auto value = [&](std::size_t k) { return line[k].latin1; };
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (plain::joins(value, i, false)) {
      word.push_back(static_cast<char>(line[i].latin1));
      word_bytes.append(line[i].bytes);
      continue;
    }
    if (!word.empty()) {
      const std::string_view label = plain::label_of(word);
      out.append(label.empty() ? word_bytes
                               : test_support::utf8_of_latin1(label));
      word.clear();
      word_bytes.clear();
    }
    out.append(line[i].bytes);
  }
}

}  // namespace

std::string utf8_reference(std::string_view input, std::uint64_t* lines) {
  // Zero bytes are dropped first, as in Latin-1 text.
  std::string text;
  for (const char c : input) {
    if (c != 0) text.push_back(c);
  }
  // Every line ends with a newline; one is added to a last line that has
  // none, even a line of zero bytes alone.
  if (!input.empty() && input.back() != '\n') text.push_back('\n');
  const std::vector<Character> all = characters(text);
  std::string out;
  std::uint64_t count = 0;
  std::vector<Character> line;
  for (const Character& c : all) {
    line.push_back(c);
    if (c.latin1 != '\n') continue;
    scan_line(line, out);
    line.clear();
    ++count;
  }
  if (lines != nullptr) *lines = count;
  return out;
}

}  // namespace uniform
