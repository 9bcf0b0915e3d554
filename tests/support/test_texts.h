// Texts that the tests feed the scanners: shaped so that the rules meet
// block edges, piece edges, zero bytes and long words.
#pragma once

#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

using namespace std::string_literals;

// s repeated until the text holds at least bytes.
inline std::string repeated(const std::string& s, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += s;
  return out;
}

// Inputs where the rules meet piece boundaries, zero bytes and long runs.
inline std::vector<std::string> adversarial_inputs() {
  std::vector<std::string> inputs = {
      "",
      "\n",
      "abc",
      std::string("\0", 1),
      std::string("x\n\0", 3),
      "12:30 1, 5 fim. 2005.\n",
      std::string("12\0:30 1,\0 5 2005.\0\n", 21),
      std::string("\0:30\n:30 \0:4", 12),
      "Ver www.x.y ou 12:30, fim.\nEm 2005. Depois 3.14 .5 a:1:b\n",
      "w\nww w w w ft p h t t p www ftp http ww\nw",
      "1\r\n2.\r\n\r\n",
      std::string(100000, 'a') + "1 " + std::string(70000, '.') + "\n",
      std::string(5000, '1') + std::string(5000, ' '),
      std::string(3000, '\n'),
      // Labels longer than their words: the output outgrows the input.
      [] {
        std::string s;
        for (int i = 0; i < 30000; ++i) s += "1 @ 2,";
        return s;
      }(),
  };
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) {
    all_bytes += "7";
    all_bytes += static_cast<char>(b);
    all_bytes += static_cast<char>(255 - b);
    all_bytes += " ";
  }
  inputs.push_back(all_bytes);
  // One long line with a rule at every position modulo small piece sizes.
  std::string line;
  const std::string rules("a 1:2 b, 3. x@y wwwz \0", 22);
  for (std::size_t i = 0; i < 2000; ++i) line += rules[i % rules.size()];
  inputs.push_back(line + ".");
  return inputs;
}

// Random text over the bytes that matter to the rules.
inline std::string random_input(std::mt19937& rng, std::size_t size) {
  static const std::string alphabet(
      "0123456789wwwfftpphtt@@::,,..  \n\n\0\r\t-a\xAA\xBA\xFF\xE1\x1A", 40);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string s(size, ' ');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

// Text that the vector kernels see block by block: mostly words without a
// trigger, so that blocks are skipped, with triggers, rules and long words
// falling at every offset of a block and across block edges.
inline std::string block_text(std::mt19937& rng, std::size_t size) {
  static const char* const pieces[] = {
      "casa ",  "palavra ", "e ",        "1 ",
      "12:30 ", "x@y.pt ",  "www.a.pt ", "http://a.b/c ",
      "ftp.x ", "3,5 ",     "fim.\n",    "a,b ",
      "9:",     ":",        "\n:",       ",",
      ".",      " ",        "\n",        "ww",
      "ft",     "ht",       "p",         "\xE1",
      "\xAA",   "-",        "2"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> run(0, 15);
  std::string s;
  while (s.size() < size) {
    if (run(rng) == 0) {
      // A word longer than a block, with or without a trigger inside.
      std::string word(std::uniform_int_distribution<std::size_t>(60, 300)(rng),
                       'l');
      if (run(rng) < 8) {
        word[static_cast<std::size_t>(run(rng)) * word.size() / 16] = '7';
      }
      s += word;
    } else {
      s += pieces[pick(rng)];
    }
  }
  s.resize(size);
  return s;
}

// A piece of 66 blocks in which block k + 1 holds bytes at offsets k,
// k + 1, ... (running into the next block from offset 63 on), amid filler,
// with a separator half a block away, so that each word there crosses a
// block edge. A word's bounds show only when it gets a label: with
// `trigger`, a digit stands two bytes before the bytes.
inline std::string bytes_at_every_offset(std::string_view bytes, char filler,
                                         char separator, bool trigger) {
  constexpr std::size_t block = 64;
  std::string piece(block * 67, filler);
  for (std::size_t k = 0; k < block; ++k) {
    const std::size_t at = (k + 1) * block + k;
    piece[(k + 1) * block + (k + block / 2) % block] = separator;
    if (trigger) piece[at - 2] = '7';
    for (std::size_t i = 0; i < bytes.size(); ++i) piece[at + i] = bytes[i];
  }
  piece.back() = '\n';
  return piece;
}

// bytes of filler, the first of them an 'l' where two-byte letters do not
// fill them evenly.
inline std::string filler_bytes(const std::string& filler, std::size_t bytes) {
  std::string s(bytes % filler.size(), 'l');
  while (s.size() < bytes) s += filler;
  return s;
}

// What UTF-8 text holds, as the rules tell it apart: two-byte letters
// (after 0xC2 and 0xC3, at the ends of the continuation range too) and
// two-byte characters that are not letters, the leads and continuation
// bytes alone, a three-byte character, and the ASCII bytes of the rules.
inline const std::string utf8_units[] = {
    "\xC3\xA9", "\xC3\x80", "\xC3\x9A", "\xC3\xBC",
    "\xC2\xAA", "\xC2\xB0", "\xC2\xBA", "\xC3\x97",
    "\xC3\xBF", "\xC2\x80", "\xC3",     "\xC2",
    "\x80",     "\xA9",     "\xBF",     "\xE2\x82\xAC",
    "1",        "9",        "@",        "w",
    "f",        "t",        "p",        "h",
    ":",        ",",        ".",        " ",
    "\n",       "\t",       "l"};

// Text of the bytes the rules care about, Latin-1 letters among them.
inline std::string random_latin1(std::mt19937& rng, std::size_t n) {
  static const std::string alphabet =
      "ab w.t:fph@/,.: \n019\xE9\xE7\xC3\xAA\xB0\xBA\xA0\xD7\x80\x01";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s.push_back(rng() % 8 == 0 ? static_cast<char>(rng() % 256)
                               : alphabet[rng() % alphabet.size()]);
  }
  return s;
}

// UTF-8 of every kind: Latin-1 letters, other characters, pieces of
// sequences, lead bytes and continuation bytes alone.
inline std::string random_utf8(std::mt19937& rng, std::size_t n) {
  static const std::string parts[] = {"a",
                                      "w",
                                      "t",
                                      "p",
                                      "h",
                                      "f",
                                      "@",
                                      "/",
                                      ":",
                                      ",",
                                      ".",
                                      " ",
                                      "\n",
                                      "1",
                                      "9",
                                      "\x01",
                                      "\0"s,
                                      "\xC3\xA9",
                                      "\xC3\x87",
                                      "\xC2\xAA",
                                      "\xC2\xB0",
                                      "\xC2\xBA",
                                      "\xC2\xA0",
                                      "\xC3\x97",
                                      "\xC3",
                                      "\xC2",
                                      "\x80",
                                      "\xBF",
                                      "\xE2\x82\xAC",
                                      "\xE2\x82",
                                      "\xEF\xBB\xBF",
                                      "\xF0\x9F\x98\x80",
                                      "\xED\xA0\x80",
                                      "\xC0\x80",
                                      "\xFF",
                                      "\xC4\x80"};
  std::string s;
  while (s.size() < n) {
    if (rng() % 16 == 0) {
      s.push_back(static_cast<char>(rng() % 256));
    } else {
      s += parts[rng() % std::size(parts)];
    }
  }
  return s;
}

// UTF-8 text that the vector kernels see block by block: prose with
// two-byte letters, so that most blocks are only copied; words of them
// longer than a block, with or without a digit; and the rules' bytes,
// other characters, stray leads and continuation bytes between them.
inline std::string utf8_block_text(std::mt19937& rng, std::size_t size) {
  static const char* const parts[] = {"casa ",
                                      "a\xC3\xA7\xC3\xA3o ",
                                      "\xC3\xA9 ",
                                      "1 ",
                                      "12:30 ",
                                      "x@y.pt ",
                                      "www.a.pt ",
                                      "3,5 ",
                                      "fim.\n",
                                      "n\xC2\xBA 5\xC2\xB0",
                                      "\xC3\xA9",
                                      "\xC3\x87",
                                      "\xC2\xAA",
                                      "\xC2\xBA",
                                      "\xC3\x97",
                                      "\xC3",
                                      "\xC2",
                                      "\x80",
                                      "\xA9",
                                      "\xE2\x82\xAC",
                                      "\xEF\xBB\xBF",
                                      ":",
                                      ",",
                                      ".",
                                      " ",
                                      "\n",
                                      "\n:",
                                      "9:",
                                      "ww",
                                      "ft",
                                      "ht",
                                      "p",
                                      "2",
                                      "l"};
  std::string s;
  while (s.size() < size) {
    if (rng() % 12 == 0) {
      const std::size_t length = 60 + rng() % 300;
      const std::size_t digit_at = rng() % length;
      bool digit = rng() % 2 == 0;
      std::string word;
      while (word.size() < length) {
        if (digit && word.size() >= digit_at) {
          word += '7';
          digit = false;
        }
        word += rng() % 3 == 0 ? "l" : "\xC3\xA9";
      }
      s += word;
    } else {
      s += parts[rng() % std::size(parts)];
    }
  }
  return s;
}

}  // namespace test_support
