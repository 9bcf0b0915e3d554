// The arithmetic that finds labelled words from bit masks, held to a plain
// word-by-word model on text that crosses many block edges.
#include "kernels/word_bits.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kernels/word_rules.h"
#include "rules/classify_word.h"

namespace {

using uniform::word_bits::BlockMasks;

struct Labelled {
  std::size_t start, end;
  unsigned index;  // site, e-mail, number
  bool operator==(const Labelled&) const = default;
};

// The masks of the block at pos, byte by byte. text has 3 readable bytes
// past every block.
BlockMasks block_masks(const std::string& text, std::size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  BlockMasks b;
  for (unsigned i = 0; i < 64; ++i) {
    const std::size_t at = pos + i;
    const unsigned char c = p[at];
    const std::uint64_t bit = std::uint64_t{1} << i;
    const bool joins = uniform::joins_table[c] == uniform::Joins::always ||
                       c == ':' || (c == ',' && p[at + 1] != ' ') ||
                       (c == '.' && p[at + 1] != '\n');
    if (joins) b.joins |= bit;
    if (c == ':') b.colons |= bit;
    if (c >= '0' && c <= '9') b.digits |= bit;
    if (c == '\n') b.newlines |= bit;
    if (c == '@') b.ats |= bit;
    if ((c == 'w' || c == 'f' || c == 'h') &&
        uniform::trigger_scan::trigger_at(p, at, text.size())) {
      b.sites |= bit;
    }
  }
  return b;
}

std::vector<Labelled> by_bits(const std::string& text, bool continues_line) {
  std::vector<Labelled> found;
  uniform::word_bits::Carry carry(continues_line);
  std::size_t open_start = 0;
  for (std::size_t pos = 0; pos + 64 + 3 <= text.size(); pos += 64) {
    const auto w =
        uniform::word_bits::find_words(block_masks(text, pos), carry);
    for (unsigned e = 0; e < 64; ++e) {
      if ((w.labelled >> e & 1) == 0) continue;
      std::size_t start = open_start;
      for (unsigned s = 0; s < e; ++s) {
        if (w.starts >> s & 1) start = pos + s;
      }
      found.push_back({start, pos + e, uniform::word_bits::label_index(w, e)});
    }
    for (unsigned s = 0; s < 64; ++s) {
      if (w.starts >> s & 1) open_start = pos + s;
    }
  }
  return found;
}

// Words ending before the last 67 bytes, found with the joining rules and
// labelled as the plain scanner labels them.
std::vector<Labelled> by_words(const std::string& text, bool continues_line) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t blocks_end = (text.size() - 3) / 64 * 64;
  std::vector<Labelled> found;
  std::size_t i = 0;
  while (i < blocks_end) {
    if (!uniform::trigger_scan::joins_at(p, i, continues_line)) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (uniform::trigger_scan::joins_at(p, i, continues_line)) ++i;
    if (i >= blocks_end) break;
    const auto label =
        uniform::word_label(std::string_view(text).substr(start, i - start));
    if (!label) continue;
    found.push_back({start, i, static_cast<unsigned>(*label)});
  }
  return found;
}

TEST(WordBits, LabelledWordsMatchTheWordRules) {
  static const std::string alphabet("0123456789wwwfftpphtt@@::,,..  \n\nla",
                                    35);
  std::mt19937 rng(99);
  for (int round = 0; round < 400; ++round) {
    const int letters = round % 4 == 0 ? 40 : 0;  // long words now and then
    std::uniform_int_distribution<int> pick(
        0, static_cast<int>(alphabet.size()) - 1 + letters);
    std::string text(std::uniform_int_distribution<std::size_t>(70, 900)(rng),
                     ' ');
    for (char& c : text) {
      const int k = pick(rng);
      c = k < static_cast<int>(alphabet.size())
              ? alphabet[static_cast<std::size_t>(k)]
              : 'l';
    }
    text += std::string(70, ' ');
    const bool continues_line = round % 2 == 0;
    ASSERT_EQ(by_bits(text, continues_line), by_words(text, continues_line))
        << "round " << round;
  }
}

TEST(WordBits, WordsAcrossBlocks) {
  struct Case {
    std::string text;
    std::vector<Labelled> want;
  };
  const std::string run(100, 'l');
  const Case cases[] = {
      // The trigger two blocks after the word's start.
      {" " + run + "7" + run + " ", {{1, 202, 2}}},
      // A site outranks an '@' wherever they fall.
      {" a@" + run + "www" + run + " ", {{1, 206, 0}}},
      {" a@" + run + " ", {{1, 103, 1}}},
      // No trigger: no label, however long the word.
      {" " + run + run + " 1", {{202, 203, 2}}},
      // A colon after a digit ends the word; at a line's start too.
      {std::string(62, ' ') + "1:2 ", {{62, 63, 2}, {64, 65, 2}}},
  };
  for (const Case& c : cases) {
    const std::string text = c.text + std::string(140, ' ');
    EXPECT_EQ(by_bits(text, false), c.want) << c.text;
  }
}

// x - y - borrow in, as one number twice as wide: the result's low half,
// and whether it went below zero.
struct Difference {
  std::uint64_t value;
  std::uint64_t borrow;
};

#if defined(__SIZEOF_INT128__)
Difference wide_difference(std::uint64_t x, std::uint64_t y,
                           std::uint64_t borrow) {
  using Wide = unsigned __int128;
  const Wide d = Wide{x} - Wide{y} - Wide{borrow};
  return {static_cast<std::uint64_t>(d), static_cast<std::uint64_t>(d >> 127)};
}

// The subtraction with borrow, the processor's and the portable one, on
// the values where a borrow comes out or not by one.
TEST(WordBits, SubtractionWithBorrow) {
  using uniform::word_bits::subtract;
  using uniform::word_bits::subtract_portable;
  constexpr std::uint64_t top = ~std::uint64_t{0};
  std::vector<std::uint64_t> values = {0,       1,       2,          top,
                                       top - 1, top / 2, top / 2 + 1};
  std::mt19937_64 rng(17);
  for (int i = 0; i < 200; ++i) values.push_back(rng() >> (rng() % 64));
  for (const std::uint64_t x : values) {
    for (const std::uint64_t y : values) {
      for (const unsigned char borrow :
           {static_cast<unsigned char>(0), static_cast<unsigned char>(1)}) {
        const Difference want = wide_difference(x, y, borrow);
        for (const auto f : {subtract, subtract_portable}) {
          unsigned char b = borrow;
          ASSERT_EQ(f(x, y, b), want.value)
              << x << " - " << y << " - " << borrow;
          ASSERT_EQ(std::uint64_t{b}, want.borrow)
              << x << " - " << y << " - " << borrow;
        }
      }
    }
  }
}
#endif

}  // namespace
