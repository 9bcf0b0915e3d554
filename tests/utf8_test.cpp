// UTF-8 text: the plain reference, character by character, and the pieces
// that the kernels normalise, by their own UTF-8 functions where they have
// them and through a Latin-1 translation where not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kernels/kernel.h"
#include "kernels/utf8_pieces.h"
#include "reference/utf8_loop.h"
#include "support/normalise_in_memory.h"
#include "support/utf8_of_latin1.h"

namespace {

using test_support::utf8_of_latin1;

using namespace std::string_literals;

const std::string number = "N\xC3\x9AMERO";

struct Case {
  std::string name;
  std::string input;
  std::string output;
};

// The cases, with the reasons the rules give.
const Case cases[] = {
    {"the example", "custa 5\xE2\x82\xAC ou 10\xC2\xAA vez, 3\xC3\xA3o\n",
     "custa " + number + "\xE2\x82\xAC ou " + number + " vez, " + number +
         "\n"},
    {"two-byte letters join", "a\xC3\xA7\xC3\xA3o 12\xC3\xA9 x\n",
     "a\xC3\xA7\xC3\xA3o " + number + " x\n"},
    {"a character above U+00FF ends a word",
     "ab1\xC4\x80"
     "cd\n",
     number + "\xC4\x80"
              "cd\n"},
    {"a sign between digits",
     "1\xE2\x80\x93"
     "2\n",
     number + "\xE2\x80\x93" + number + "\n"},
    {"a byte-order mark is a separator", "\xEF\xBB\xBFwww.x\n",
     "\xEF\xBB\xBF"
     "SITE\n"},
    {"a stray continuation byte",
     "a\x80"
     "1\n",
     "a\x80" + number + "\n"},
    {"a lead byte without its continuation",
     "\xC3"
     "1\n",
     "\xC3" + number + "\n"},
    {"a truncated three-byte sequence",
     "5\xE2\x82"
     "x\n",
     number + "\xE2\x82"
              "x\n"},
    {"an overlong encoding",
     "\xC0\xAF"
     "1\n",
     "\xC0\xAF" + number + "\n"},
    {"an encoded surrogate",
     "\xED\xA0\x80"
     "a1\n",
     "\xED\xA0\x80" + number + "\n"},
    {"bytes that never start a sequence",
     "\xF5\xFF"
     "a@b\n",
     "\xF5\xFF"
     "E-MAIL\n"},
    {"a Latin-1 symbol is a separator",
     "1\xC2\xBA"
     "2\n",
     number + "\xC2\xBA" + number + "\n"},
    {"ordinal and degree signs are letters",
     "n\xC2\xBA 5\xC2\xB0"
     "C\n",
     "n\xC2\xBA " + number + "\n"},
    {"the colon after a digit", "12:30 \xC3\xA0s\n",
     number + ":" + number + " \xC3\xA0s\n"},
    {"a full stop before the newline", "www.a\xC3\xA9.\n", "SITE.\n"},
    {"zero bytes are dropped before decoding",
     "\xC3\x00\xA9"
     "1\n"s,
     number + "\n"},
    {"a last line gets its newline", "\xE2\x82\xAC", "\xE2\x82\xAC\n"},
    {"the placeholder byte itself",
     "a\x01"
     "1\xE2\x82\xAC\x01\n",
     "a\x01" + number + "\xE2\x82\xAC\x01\n"},
    {"a word of letters beyond U+00FF",
     "\xC5\x82\xC3\xB3"
     "d\xC5\xBA\n",
     "\xC5\x82\xC3\xB3"
     "d\xC5\xBA\n"},
};

TEST(Utf8Reference, Cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(uniform::utf8_reference(c.input), c.output) << c.name;
  }
}

TEST(Utf8Reference, CountsLines) {
  std::uint64_t lines = 0;
  uniform::utf8_reference("a\n\xE2\x82\xAC\nb", &lines);
  EXPECT_EQ(lines, 3u);
  uniform::utf8_reference("", &lines);
  EXPECT_EQ(lines, 0u);
}

// Text of the bytes the rules care about, Latin-1 letters among them.
std::string random_latin1(std::mt19937& rng, std::size_t n) {
  static const std::string alphabet =
      "ab w.t:fph@/,.: \n019\xE9\xE7\xC3\xAA\xB0\xBA\xA0\xD7\x80\x01";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s.push_back(rng() % 8 == 0 ? static_cast<char>(rng() % 256)
                               : alphabet[rng() % alphabet.size()]);
  }
  return s;
}

TEST(Utf8Reference, IsTheLatin1ReferenceOnTextThatConverts) {
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    const std::string latin1 = random_latin1(rng, rng() % 80);
    EXPECT_EQ(uniform::utf8_reference(utf8_of_latin1(latin1)),
              utf8_of_latin1(test_support::reference(latin1).output))
        << testing::PrintToString(latin1);
  }
}

// UTF-8 of every kind: Latin-1 letters, other characters, pieces of
// sequences, lead bytes and continuation bytes alone.
std::string random_utf8(std::mt19937& rng, std::size_t n) {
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

// A kernel's own UTF-8 function, run directly, where it has one: it must
// write what the piece gives, and may decline only a piece that holds a
// zero byte (normalise_utf8_piece would hide one that declines more).
::testing::AssertionResult own_utf8_agrees(const uniform::Kernel& kernel,
                                           std::string_view piece,
                                           bool continues_line,
                                           std::string_view expected) {
  if (kernel.normalise_utf8 == nullptr) return ::testing::AssertionSuccess();
  uniform::PieceBuffer out;
  if (!kernel.normalise_utf8(piece, continues_line, out)) {
    if (piece.find('\0') != std::string_view::npos) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << kernel.name << "'s own UTF-8 function declined "
           << testing::PrintToString(std::string(piece));
  }
  const std::string got(out.data(), out.size());
  if (got != expected) {
    return ::testing::AssertionFailure()
           << kernel.name << "'s own UTF-8 function wrote "
           << testing::PrintToString(got) << " for "
           << testing::PrintToString(std::string(piece)) << ", expected "
           << testing::PrintToString(std::string(expected));
  }
  return ::testing::AssertionSuccess();
}

TEST(Utf8Pieces, EveryKernelMatchesTheReferenceOnOnePiece) {
  std::mt19937 rng(11);
  uniform::Utf8Scratch scratch;
  for (int round = 0; round < 3000; ++round) {
    // A piece ends with its line, as the reader cuts it.
    const std::string text = random_utf8(rng, rng() % 200) + "\n";
    const std::string expected = uniform::utf8_reference(text);
    for (const uniform::Kernel* kernel : uniform::available_kernels()) {
      uniform::PieceBuffer out;
      uniform::normalise_utf8_piece(*kernel, text, false, out, scratch);
      ASSERT_EQ(std::string(out.data(), out.size()), expected)
          << kernel->name << " on " << testing::PrintToString(text);
      ASSERT_TRUE(own_utf8_agrees(*kernel, text, false, expected));
    }
  }
}

TEST(Utf8Pieces, CasesThroughEveryKernel) {
  uniform::Utf8Scratch scratch;
  for (const Case& c : cases) {
    if (c.input.empty() || c.input.back() != '\n') continue;
    for (const uniform::Kernel* kernel : uniform::available_kernels()) {
      uniform::PieceBuffer out;
      uniform::normalise_utf8_piece(*kernel, c.input, false, out, scratch);
      EXPECT_EQ(std::string(out.data(), out.size()), c.output)
          << kernel->name << ": " << c.name;
      EXPECT_TRUE(own_utf8_agrees(*kernel, c.input, false, c.output)) << c.name;
    }
  }
}

// Two-byte letters and other characters on each side of a 64-byte block's
// edge, next to every trigger.
TEST(Utf8Pieces, LettersAndTriggersAcrossBlockEdges) {
  const std::string around[] = {
      "\xC3\xA9", "\xE2\x82\xAC", "\xC3", "\x80", "1",
      "@",        "www",          ". ",   ",",    ":"};
  uniform::Utf8Scratch scratch;
  for (std::size_t offset = 40; offset < 140; ++offset) {
    for (const std::string& a : around) {
      for (const std::string& b : around) {
        const std::string text = std::string(offset, 'x') + a + b + "y\n";
        const std::string expected = uniform::utf8_reference(text);
        for (const uniform::Kernel* kernel : uniform::available_kernels()) {
          uniform::PieceBuffer out;
          uniform::normalise_utf8_piece(*kernel, text, false, out, scratch);
          ASSERT_EQ(std::string(out.data(), out.size()), expected)
              << kernel->name << " at " << offset << ": "
              << testing::PrintToString(a + b);
          ASSERT_TRUE(own_utf8_agrees(*kernel, text, false, expected));
        }
      }
    }
  }
}

// The kernels that read UTF-8 themselves: all but the reference, which is
// what the translation is held to.
TEST(Utf8Kernels, TheFastKernelsReadUtf8Themselves) {
  for (const uniform::Kernel* kernel : uniform::available_kernels()) {
    EXPECT_EQ(kernel->normalise_utf8 != nullptr,
              kernel != &uniform::reference_kernel)
        << kernel->name;
  }
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  const struct {
    const char* name;
    bool runs;
  } vector_kernels[] = {{"sse2", __builtin_cpu_supports("sse2") != 0},
                        {"avx2", __builtin_cpu_supports("avx2") != 0}};
  for (const auto& k : vector_kernels) {
    if (!k.runs) continue;
    const uniform::Kernel* kernel = uniform::find_kernel(k.name);
    ASSERT_NE(kernel, nullptr) << k.name;
    EXPECT_NE(kernel->normalise_utf8, nullptr) << k.name;
  }
#endif
}

// Every case at once, as one piece of several blocks, and then each case
// after a block of plain text, so that its bytes meet a block's edge.
TEST(Utf8Kernels, CasesInPiecesOfManyBlocks) {
  std::string all;
  for (const Case& c : cases) {
    if (c.input.find('\0') == std::string::npos) all += c.input + "\n";
  }
  std::vector<std::string> pieces = {all};
  for (const Case& c : cases) {
    for (std::size_t before = 50; before < 70; ++before) {
      pieces.push_back(std::string(before, ' ') + c.input +
                       std::string(130, 'x') + "\n");
    }
  }
  std::size_t checked = 0;
  for (const std::string& piece : pieces) {
    const std::string expected = uniform::utf8_reference(piece);
    for (const uniform::Kernel* kernel : uniform::available_kernels()) {
      if (kernel->normalise_utf8 == nullptr) continue;
      ASSERT_TRUE(own_utf8_agrees(*kernel, piece, false, expected));
      ++checked;
    }
  }
  EXPECT_GE(checked, pieces.size());
}

// UTF-8 text that the vector kernels see block by block: prose with
// two-byte letters, so that most blocks are only copied; words of them
// longer than a block, with or without a digit; and the rules' bytes,
// other characters, stray leads and continuation bytes between them.
std::string utf8_block_text(std::mt19937& rng, std::size_t size) {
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

TEST(Utf8Kernels, PiecesOfManyBlocks) {
  std::mt19937 rng(2718);
  uniform::Utf8Scratch scratch;
  for (int round = 0; round < 1500; ++round) {
    const std::size_t size = 100 + rng() % 3000;
    std::string piece;
    if (round % 4 == 0) {
      piece = random_utf8(rng, size);  // zero bytes among the rest
    } else if (round % 4 == 1) {
      for (const char c : random_utf8(rng, size)) {
        if (c != 0) piece.push_back(c);
      }
    } else {
      piece = utf8_block_text(rng, size);
    }
    piece += " \n"[round % 2];
    const bool continues_line = round % 3 == 0;
    // The translation through the reference kernel, which the plain UTF-8
    // loop vouches for from a line's start.
    uniform::PieceBuffer want;
    uniform::normalise_utf8_piece(uniform::reference_kernel, piece,
                                  continues_line, want, scratch);
    const std::string expected(want.data(), want.size());
    if (!continues_line && piece.back() == '\n') {
      ASSERT_EQ(expected, uniform::utf8_reference(piece)) << round;
    }
    for (const uniform::Kernel* kernel : uniform::available_kernels()) {
      uniform::PieceBuffer out;
      uniform::normalise_utf8_piece(*kernel, piece, continues_line, out,
                                    scratch);
      ASSERT_EQ(std::string(out.data(), out.size()), expected)
          << kernel->name << " on round " << round;
      ASSERT_TRUE(own_utf8_agrees(*kernel, piece, continues_line, expected))
          << "round " << round;
    }
  }
}

}  // namespace

namespace {

std::string utf8_stream(std::string_view text, std::size_t piece_size,
                        unsigned threads, std::uint64_t* lines = nullptr) {
  uniform::StringSource in(text);
  uniform::StringSink out;
  uniform::PipelineOptions options;
  options.encoding = uniform::Encoding::utf8;
  options.piece_size = piece_size;
  options.threads = threads;
  uniform::normalise_stream(in, out, nullptr, options, lines);
  return out.bytes;
}

// The reader cuts UTF-8 text only where the Latin-1 rules would, and never
// inside a letter: at every piece size, down to a byte, words longer than
// a piece included, the output is the reference's.
TEST(Utf8Stream, EveryPieceSizeMatchesTheReference) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const std::string text = random_utf8(rng, rng() % 300);
    std::uint64_t expected_lines = 0;
    const std::string expected = uniform::utf8_reference(text, &expected_lines);
    for (std::size_t piece = 1; piece < 40; piece += 1 + piece / 8) {
      for (unsigned threads : {1u, 3u}) {
        std::uint64_t lines = 0;
        ASSERT_EQ(utf8_stream(text, piece, threads, &lines), expected)
            << "piece " << piece << ", " << threads << " threads, round "
            << round;
        ASSERT_EQ(lines, expected_lines);
      }
    }
  }
}

TEST(Utf8Stream, LongWordsOfTwoByteLetters) {
  const std::string letters =
      "\xC3\xA9\xC3\xA7"
      "a\xC2\xAA";
  std::string word;
  while (word.size() < 5000) word += letters;
  const std::string texts[] = {
      word + " x\n",
      word + "1 x\n",
      "1" + word + "\n",
      word + "\xC3 x\n",
      word +
          "\xC3\x97"
          "1\n",
      word + "www\n",
      word +
          "\xE2\x82\xAC"
          "1\n",
      word + ",",
      word + ".\n" + word + "@",
  };
  for (const std::string& text : texts) {
    for (std::size_t piece : {7u, 64u, 1000u}) {
      // Compared as a whole, shown only by their ends: the words are long.
      const std::string got = utf8_stream(text, piece, 1);
      const std::string expected = uniform::utf8_reference(text);
      EXPECT_TRUE(got == expected)
          << "piece " << piece << ", text ending "
          << testing::PrintToString(text.substr(text.size() - 8))
          << ": got the end "
          << testing::PrintToString(
                 got.substr(got.size() - std::min<std::size_t>(got.size(), 16)))
          << ", expected "
          << testing::PrintToString(expected.substr(
                 expected.size() - std::min<std::size_t>(expected.size(), 16)));
    }
  }
}

// What the library's UTF-8 call promises: any Latin-1 text, in UTF-8,
// gives the Latin-1 output in UTF-8.
TEST(Utf8Stream, Latin1TextInUtf8GivesTheLatin1OutputInUtf8) {
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    const std::string latin1 = random_latin1(rng, rng() % 400);
    for (std::size_t piece : {3u, 17u, 256u}) {
      uniform::StringSource in(latin1);
      uniform::StringSink out;
      uniform::PipelineOptions options;
      options.piece_size = piece;
      options.threads = 2;
      uniform::normalise_stream(in, out, nullptr, options);
      ASSERT_EQ(utf8_stream(utf8_of_latin1(latin1), piece, 2),
                utf8_of_latin1(out.bytes))
          << testing::PrintToString(latin1);
    }
  }
}

}  // namespace

namespace {

// Every Latin-1 fixture of the project, in UTF-8, gives its Latin-1 output
// in UTF-8.
TEST(Utf8Stream, EveryFixtureInUtf8GivesItsLatin1OutputInUtf8) {
  namespace fs = std::filesystem;
  std::size_t seen = 0;
  for (const char* folder : {"samples", "fuzz/corpus"}) {
    for (const auto& entry :
         fs::directory_iterator(fs::path(UNIFORM_SOURCE_DIR) / folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string latin1((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
      for (std::size_t piece : {5u, 64u, 1u << 18}) {
        uniform::StringSource source(latin1);
        uniform::StringSink out;
        uniform::PipelineOptions options;
        options.piece_size = piece;
        uniform::normalise_stream(source, out, nullptr, options);
        EXPECT_TRUE(utf8_stream(utf8_of_latin1(latin1), piece, 0) ==
                    utf8_of_latin1(out.bytes))
            << entry.path() << " in pieces of " << piece;
      }
      ++seen;
    }
  }
  EXPECT_GE(seen, 8u);
}

}  // namespace
