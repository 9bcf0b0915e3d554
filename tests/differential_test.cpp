// Every kernel, and the pipeline at several thread counts and piece sizes,
// held byte for byte to the plain sentence loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "io/stream_end.h"
#include "kernels/kernel.h"
#include "kernels/utf8_pieces.h"
#include "pieces/piece_reader.h"
#include "reference/utf8_loop.h"
#include "support/normalise_in_memory.h"

namespace {

using test_support::Normalised;

#define N "N\xDAMERO"

// Inputs where the rules meet piece boundaries, zero bytes and long runs.
std::vector<std::string> adversarial_inputs() {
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
std::string random_input(std::mt19937& rng, std::size_t size) {
  static const std::string alphabet(
      "0123456789wwwfftpphtt@@::,,..  \n\n\0\r\t-a\xAA\xBA\xFF\xE1\x1A", 40);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string s(size, ' ');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

const std::size_t piece_sizes[] = {
    1, 2, 3, 5, 16, 37, 64, 1000, uniform::PipelineOptions::default_piece_size};
const unsigned thread_counts[] = {1, 2, 5};

void expect_all_match(const std::string& input, const std::string& what) {
  const Normalised want = test_support::reference(input);
  for (const uniform::Kernel* kernel : uniform::available_kernels()) {
    for (std::size_t piece_size : piece_sizes) {
      for (unsigned threads : thread_counts) {
        const uniform::PipelineOptions options{threads, piece_size, kernel};
        ASSERT_TRUE(test_support::pipeline(input, options) == want)
            << what << ": kernel " << kernel->name << ", piece size "
            << piece_size << ", " << threads << " threads";
      }
    }
  }
  // Words longer than a piece held, not cut back, for an output that
  // cannot take bytes back.
  for (std::size_t piece_size : {1u, 5u, 64u}) {
    const uniform::PipelineOptions options{2, piece_size, nullptr};
    ASSERT_TRUE(test_support::pipeline(input, options,
                                       test_support::Sink::append_only) == want)
        << what << ": an append-only output, piece size " << piece_size;
  }
}

// The newlines of a kernel's output: the "Sentence N" lines and the
// library's sentence count go by the reader's count of the input's, so the
// two must be the same.
std::size_t newlines_of(const uniform::PieceBuffer& out) {
  return uniform::count_newlines(out.data(), out.size());
}

// Every kernel on one well-formed piece, output and newline count, against
// the reference.
void expect_kernels_agree(const std::string& piece, bool continues_line,
                          int round) {
  uniform::PieceBuffer want;
  uniform::normalise_piece(uniform::reference_kernel, piece, continues_line,
                           want);
  const std::size_t lines = uniform::count_newlines(piece.data(), piece.size());
  for (const uniform::Kernel* kernel : uniform::available_kernels()) {
    uniform::PieceBuffer got;
    uniform::normalise_piece(*kernel, piece, continues_line, got);
    ASSERT_EQ(std::string(got.data(), got.size()),
              std::string(want.data(), want.size()))
        << kernel->name << " on round " << round;
    ASSERT_EQ(newlines_of(got), lines) << kernel->name << " on round " << round;
  }
}

TEST(Differential, AdversarialInputs) {
  const auto inputs = adversarial_inputs();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    expect_all_match(inputs[i], "adversarial input " + std::to_string(i));
  }
}

TEST(Differential, RandomInputs) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 60; ++round) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(
        0, round < 40 ? 200 : 20000)(rng);
    expect_all_match(random_input(rng, size),
                     "random input " + std::to_string(round));
  }
}

TEST(Differential, KernelsAgreeOnEveryWellFormedPiece) {
  // Pieces as the reader cuts them, including from inside a line.
  std::mt19937 rng(777);
  for (int round = 0; round < 3000; ++round) {
    std::string piece = random_input(rng, static_cast<std::size_t>(round % 90));
    piece += " \n"[round % 2];
    expect_kernels_agree(piece, round % 3 == 0, round);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Text that the vector kernels see block by block: mostly words without a
// trigger, so that blocks are skipped, with triggers, rules and long words
// falling at every offset of a block and across block edges.
std::string block_text(std::mt19937& rng, std::size_t size) {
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

TEST(Differential, KernelsAgreeOnPiecesOfManyBlocks) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t size =
        std::uniform_int_distribution<std::size_t>(100, 3000)(rng);
    std::string piece =
        round % 2 == 0 ? block_text(rng, size) : random_input(rng, size);
    piece += " \n"[round % 2];
    expect_kernels_agree(piece, round % 3 == 0, round);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(Differential, BlockEdgeCases) {
  // Each rule placed at every offset around the edge between two blocks,
  // after a run of plain text that lets the first block be skipped.
  const char* const rules[] = {
      "a7b", "9:30",  "\n:5", "1, 2", "1,2",  "fim.\n",    "3.\n4", "www.a",
      "ftp", "http:", "x@y",  "ww w", "abc1", "1 2 3 4 5", "7"};
  for (const char* rule : rules) {
    for (std::size_t offset = 40; offset < 140; ++offset) {
      std::string piece(offset, 'l');
      piece[offset / 2] = ' ';
      piece += rule;
      piece += std::string(200, ' ');
      for (const bool continues_line : {false, true}) {
        uniform::PieceBuffer want;
        uniform::normalise_piece(uniform::reference_kernel, piece,
                                 continues_line, want);
        for (const uniform::Kernel* kernel : uniform::available_kernels()) {
          uniform::PieceBuffer got;
          uniform::normalise_piece(*kernel, piece, continues_line, got);
          ASSERT_EQ(std::string(got.data(), got.size()),
                    std::string(want.data(), want.size()))
              << kernel->name << " on \"" << rule << "\" at " << offset;
        }
      }
    }
  }
}

// A piece of 66 blocks in which block k + 1 holds bytes at offsets k,
// k + 1, ... (running into the next block from offset 63 on), amid filler,
// with a separator half a block away, so that each word there crosses a
// block edge. A word's bounds show only when it gets a label: with
// `trigger`, a digit stands two bytes before the bytes.
std::string bytes_at_every_offset(std::string_view bytes, char filler,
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

// Every kernel, or only `only`, against the reference on that piece, in
// both line states.
::testing::AssertionResult kernels_agree_at_every_offset(
    std::string_view bytes, char filler, char separator, bool trigger,
    const uniform::Kernel* only = nullptr) {
  const std::string piece =
      bytes_at_every_offset(bytes, filler, separator, trigger);
  const std::size_t lines = uniform::count_newlines(piece.data(), piece.size());
  for (const bool continues_line : {false, true}) {
    uniform::PieceBuffer want;
    uniform::normalise_piece(uniform::reference_kernel, piece, continues_line,
                             want);
    for (const uniform::Kernel* kernel : uniform::available_kernels()) {
      if (kernel == &uniform::reference_kernel) continue;
      if (only != nullptr && kernel != only) continue;
      uniform::PieceBuffer got;
      uniform::normalise_piece(*kernel, piece, continues_line, got);
      if (newlines_of(got) != lines ||
          std::string_view(got.data(), got.size()) !=
              std::string_view(want.data(), want.size())) {
        std::string shown;
        for (const char c : bytes) {
          shown += std::to_string(static_cast<unsigned char>(c)) + " ";
        }
        return ::testing::AssertionFailure()
               << kernel->name << " differs on bytes " << shown << "amid '"
               << filler << "', trigger " << trigger << ", continues_line "
               << continues_line;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The sweep over every pair of bytes is a test of its own for each kernel,
// so that the kernels' sweeps run side by side.
class EveryBytePair : public ::testing::TestWithParam<const uniform::Kernel*> {
};

std::vector<const uniform::Kernel*> fast_kernels() {
  std::vector<const uniform::Kernel*> fast;
  for (const uniform::Kernel* kernel : uniform::available_kernels()) {
    if (kernel != &uniform::reference_kernel) fast.push_back(kernel);
  }
  return fast;
}

INSTANTIATE_TEST_SUITE_P(
    Differential, EveryBytePair, ::testing::ValuesIn(fast_kernels()),
    [](const ::testing::TestParamInfo<const uniform::Kernel*>& param) {
      return std::string(param.param->name);
    });

TEST_P(EveryBytePair, AtEveryOffsetOfABlock) {
  // Zero bytes make every fast kernel hand the piece to the reference.
  struct Context {
    char filler;
    bool trigger;
  };
  for (const Context context :
       {Context{' ', false}, Context{'l', false}, Context{'l', true}}) {
    for (int a = 1; a < 256; ++a) {
      for (int b = 1; b < 256; ++b) {
        const char pair[] = {static_cast<char>(a), static_cast<char>(b)};
        ASSERT_TRUE(kernels_agree_at_every_offset(
            {pair, 2}, context.filler, ' ', context.trigger, GetParam()));
      }
    }
  }
}

TEST(Differential, TriplesOverTheRulesAlphabetAtEveryOffsetOfABlock) {
  // The bytes that the rules tell apart: triggers and the starts of sites,
  // the bytes whose neighbours decide, separators, and letters in and out
  // of the set.
  const std::string alphabet = "19@wftph:,. \n\t\xE1\xBAl";
  for (const char separator : {' ', '\n'}) {
    for (const char a : alphabet) {
      for (const char b : alphabet) {
        for (const char c : alphabet) {
          const char triple[] = {a, b, c};
          ASSERT_TRUE(
              kernels_agree_at_every_offset({triple, 3}, 'l', separator, true));
        }
      }
    }
  }
}

// The same for UTF-8 text and the kernels' own UTF-8 functions, run
// directly: held to the Latin-1 translation through the reference kernel
// (the way of a kernel without one, and of the pieces they decline), which
// the plain UTF-8 loop vouches for from a line's start. The bytes hold no
// zero byte, so none may be declined.
::testing::AssertionResult utf8_kernels_agree_at_every_offset(
    std::string_view bytes, char filler, char separator, bool trigger) {
  const std::string piece =
      bytes_at_every_offset(bytes, filler, separator, trigger);
  auto shown = [&] {
    std::string s;
    for (const char c : bytes) {
      s += std::to_string(static_cast<unsigned char>(c)) + " ";
    }
    return s + "amid '" + filler + "', trigger " + std::to_string(trigger);
  };
  uniform::Utf8Scratch scratch;
  std::size_t kernels = 0;
  for (const bool continues_line : {false, true}) {
    uniform::PieceBuffer want;
    uniform::normalise_utf8_piece(uniform::reference_kernel, piece,
                                  continues_line, want, scratch);
    const std::string_view wanted(want.data(), want.size());
    if (!continues_line && wanted != uniform::utf8_reference(piece)) {
      return ::testing::AssertionFailure()
             << "the translation differs from the plain UTF-8 loop on bytes "
             << shown();
    }
    for (const uniform::Kernel* kernel : uniform::available_kernels()) {
      if (kernel->normalise_utf8 == nullptr) continue;
      ++kernels;
      uniform::PieceBuffer got;
      if (!kernel->normalise_utf8(piece, continues_line, got) ||
          std::string_view(got.data(), got.size()) != wanted) {
        return ::testing::AssertionFailure()
               << kernel->name << "'s own UTF-8 function differs on bytes "
               << shown() << ", continues_line " << continues_line;
      }
    }
  }
  if (kernels == 0) {
    return ::testing::AssertionFailure() << "no kernel reads UTF-8 itself";
  }
  return ::testing::AssertionSuccess();
}

// Each rule in UTF-8 text placed at every offset around the edge between
// two blocks, after a run of plain text that lets the first block be
// copied only: the letter or word that runs across the edge must be known
// from that block's last bytes. The run is of one-byte or of two-byte
// letters.
// bytes of filler, the first of them an 'l' where two-byte letters do not
// fill them evenly.
std::string filler_bytes(const std::string& filler, std::size_t bytes) {
  std::string s(bytes % filler.size(), 'l');
  while (s.size() < bytes) s += filler;
  return s;
}

TEST(Differential, Utf8BlockEdgeCases) {
  const std::string rules[] = {
      "\xC3\xA9"
      "1",
      "1\xC3\xA9",
      "\xC3\xA9\xC3\xA9"
      "7",
      "\xC2\xAA"
      "7",
      "\xC2\xBA"
      "7",
      "\xC3\x97"
      "1",
      "\xC3"
      "7",
      "\xC2"
      "1",
      "\xA9"
      "7",
      "\xE2\x82\xAC"
      "7",
      "7\xE2\x82\xAC",
      "x@\xC3\xA9",
      "www.\xC3\xA9",
      "\xC3\xA9:3",
      "9:\xC3\xA9",
      "\n:\xC3\xA9",
      "\xC3\xA9, 2",
      "\xC3\xA9,2",
      "\xC3\xA9.\n4"};
  uniform::Utf8Scratch scratch;
  for (const std::string filler : {"l", "\xC3\xA9"}) {
    for (const std::string& rule : rules) {
      for (std::size_t offset = 40; offset < 140; ++offset) {
        // offset bytes of filler, with a space about halfway.
        std::string piece = filler_bytes(filler, offset / 2) + " " +
                            filler_bytes(filler, offset - offset / 2 - 1);
        piece += rule;
        piece += std::string(200, ' ');
        for (const bool continues_line : {false, true}) {
          uniform::PieceBuffer want;
          uniform::normalise_utf8_piece(uniform::reference_kernel, piece,
                                        continues_line, want, scratch);
          for (const uniform::Kernel* kernel : uniform::available_kernels()) {
            if (kernel->normalise_utf8 == nullptr) continue;
            uniform::PieceBuffer got;
            ASSERT_TRUE(kernel->normalise_utf8(piece, continues_line, got))
                << kernel->name;
            ASSERT_EQ(std::string(got.data(), got.size()),
                      std::string(want.data(), want.size()))
                << kernel->name << " on " << testing::PrintToString(rule)
                << " at " << offset << " after "
                << testing::PrintToString(filler);
          }
        }
      }
    }
  }
}

// What UTF-8 text holds, as the rules tell it apart: two-byte letters
// (after 0xC2 and 0xC3, at the ends of the continuation range too) and
// two-byte characters that are not letters, the leads and continuation
// bytes alone, a three-byte character, and the ASCII bytes of the rules.
const std::string utf8_units[] = {
    "\xC3\xA9", "\xC3\x80", "\xC3\x9A", "\xC3\xBC",
    "\xC2\xAA", "\xC2\xB0", "\xC2\xBA", "\xC3\x97",
    "\xC3\xBF", "\xC2\x80", "\xC3",     "\xC2",
    "\x80",     "\xA9",     "\xBF",     "\xE2\x82\xAC",
    "1",        "9",        "@",        "w",
    "f",        "t",        "p",        "h",
    ":",        ",",        ".",        " ",
    "\n",       "\t",       "l"};

TEST(Differential, Utf8PairsOfUnitsAtEveryOffsetOfABlock) {
  struct Context {
    char filler;
    bool trigger;
  };
  for (const Context context :
       {Context{' ', false}, Context{'l', false}, Context{'l', true}}) {
    for (const std::string& a : utf8_units) {
      for (const std::string& b : utf8_units) {
        ASSERT_TRUE(utf8_kernels_agree_at_every_offset(a + b, context.filler,
                                                       ' ', context.trigger));
      }
    }
  }
}

TEST(Differential, Utf8TriplesOfUnitsAtEveryOffsetOfABlock) {
  const std::string units[] = {
      "\xC3\xA9", "\xC2\xAA", "\xC2\xBA", "\xC3", "\xA9", "\xE2\x82\xAC", "1",
      "w",        ":",        ",",        ".",    " ",    "\n",           "l"};
  for (const char separator : {' ', '\n'}) {
    for (const std::string& a : units) {
      for (const std::string& b : units) {
        for (const std::string& c : units) {
          ASSERT_TRUE(utf8_kernels_agree_at_every_offset(a + b + c, 'l',
                                                         separator, true));
        }
      }
    }
  }
}

// Every byte after each lead and before it, and before continuation bytes
// that make a letter after one lead or the other, or after neither.
TEST(Differential, Utf8EveryByteBesideALeadOrAContinuationAtEveryOffset) {
  for (int b = 1; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    std::vector<std::string> pairs;
    for (const char lead : {'\xC2', '\xC3'}) {
      pairs.push_back({lead, byte});
      pairs.push_back({byte, lead});
    }
    for (const char cont :
         {'\x80', '\x9A', '\xA9', '\xAA', '\xB0', '\xBA', '\xBF'}) {
      pairs.push_back({byte, cont});
    }
    for (const std::string& pair : pairs) {
      for (const bool trigger : {false, true}) {
        ASSERT_TRUE(
            utf8_kernels_agree_at_every_offset(pair, 'l', ' ', trigger));
      }
    }
  }
}

TEST(Differential, FastKernelsHandleTextWithoutZeroBytesThemselves) {
  // The fallback must not hide a kernel that declines everything.
  const std::string piece = "Ver www.x.y ou 12:30, fim.\n";
  for (const uniform::Kernel* kernel : uniform::available_kernels()) {
    uniform::PieceBuffer out;
    EXPECT_TRUE(kernel->normalise(piece, false, out)) << kernel->name;
    EXPECT_EQ(std::string(out.data(), out.size()),
              "Ver SITE ou " N ":" N ", fim.\n")
        << kernel->name;
  }
}

TEST(Differential, ProcessorKernelsAreOffered) {
  std::vector<std::string> names;
  for (const uniform::Kernel* k : uniform::available_kernels()) {
    names.push_back(k->name);
  }
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names.front(), "reference");
  EXPECT_EQ(names[1], "table");
  EXPECT_EQ(&uniform::best_kernel(), uniform::available_kernels().back());
  // Each is found by its name, and only those the processor runs are.
  for (const uniform::Kernel* k : uniform::available_kernels()) {
    EXPECT_EQ(uniform::find_kernel(k->name), k) << k->name;
  }
  EXPECT_EQ(uniform::find_kernel("reference"), &uniform::reference_kernel);
  EXPECT_EQ(uniform::find_kernel("neon"), nullptr);
  EXPECT_EQ(uniform::find_kernel(""), nullptr);
#if defined(__x86_64__)
  EXPECT_NE(std::find(names.begin(), names.end(), "sse2"), names.end());
#endif
}

#if defined(__x86_64__) || defined(__i386__)
TEST(Differential, VectorKernelsAreOfferedWhereTheProcessorHasWhatTheyNeed) {
  __builtin_cpu_init();
  const bool sse2 = __builtin_cpu_supports("sse2") != 0;
  const bool bit_ops = __builtin_cpu_supports("bmi") &&
                       __builtin_cpu_supports("bmi2") &&
                       __builtin_cpu_supports("popcnt");
  const bool avx2 = __builtin_cpu_supports("avx2") != 0;
#if defined(__x86_64__)
  // libgcc's answer counts the system's saving of the registers too.
  const bool avx512 = __builtin_cpu_supports("avx512f") &&
                      __builtin_cpu_supports("avx512bw") && bit_ops;
#else
  const bool avx512 = false;  // no such kernel in a 32-bit build
#endif
  const struct {
    const char* name;
    bool runs;
  } cases[] = {{"table", true},           {"sse2", sse2},
               {"avx2_patch", avx2},      {"avx2_lists", avx2 && bit_ops},
               {"avx2", avx2 && bit_ops}, {"avx512_patch", avx512},
               {"avx512_lists", avx512},  {"avx512", avx512}};
  for (const auto& c : cases) {
    EXPECT_EQ(uniform::find_kernel(c.name) != nullptr, c.runs) << c.name;
  }
  const char* best = avx512            ? "avx512"
                     : avx2 && bit_ops ? "avx2"
                     : avx2            ? "avx2_patch"
                     : sse2            ? "sse2"
                                       : "table";
  EXPECT_STREQ(uniform::best_kernel().name, best);
}
#endif

TEST(PieceReader, CutsAfterTheLastSeparatorThatNeedsNothingAfterIt) {
  struct Case {
    std::string data;
    bool continues_line;
    std::size_t cut;
  };
  const Case cases[] = {
      {"abc\ndef", true, 4},
      {"a\nb c", true, 4},
      {"abc def", true, 4},
      {"1,2.3", true, 0},  // one word
      {"abc", true, 0},
      {"ab\xFF"
       "c",
       true, 3},
      {"x\ty", true, 2},
      {"", true, 0},
      {"a b.", true, 2},    // the full stop's rule needs the next byte
      {"a b,", true, 2},    // and so does the comma's
      {"1:2:3", true, 4},   // a colon after a digit separates
      {"a:b", true, 0},     // one after a letter joins
      {":ab", false, 1},    // at a line's start it separates
      {":ab", true, 0},     // but not inside a line
      {"x\n:ab", true, 3},  // after a newline it starts the line
      {std::string("a \0b", 4), true, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uniform::find_cut(c.data.data(), c.data.size(), c.continues_line),
              c.cut)
        << c.data;
  }
}

TEST(PieceReader, DropsZeroBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"abc", "abc"},
      {std::string("\0", 1), ""},
      {std::string(1000, '\0'), ""},
      {std::string("a\0b\0\0c\0", 7), "abc"},
      {std::string("\0\n\0", 3), "\n"},
  };
  for (const auto& [in, want] : cases) {
    std::string bytes = in;
    bytes.resize(uniform::drop_zero_bytes(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, want) << in.size() << " bytes";
  }
}

TEST(PieceReader, CountsNewlines) {
  // Counts are kept a byte wide, a row of 32 of them, for up to 255 rows:
  // runs of newlines longer than that, and the edges of rows and of runs of
  // rows, must not lose a count.
  struct Case {
    std::string data;
    std::size_t newlines;
  };
  const Case cases[] = {
      {"", 0},
      {"\n", 1},
      {"a\nb\n", 2},
      {std::string(31, '\n'), 31},
      {std::string(32, '\n'), 32},
      {std::string(33, '\n'), 33},
      {std::string(255 * 32 - 1, '\n'), 255 * 32 - 1},
      {std::string(255 * 32, '\n'), 255 * 32},
      {std::string(255 * 32 + 1, '\n'), 255 * 32 + 1},
      {std::string(2 * 255 * 32 + 33, '\n'), 2 * 255 * 32 + 33},
      {std::string(100000, '\n'), 100000},
      {std::string(100000, 'x') + "\n", 1},
      {std::string("\n\xFF\x8A\n", 4), 2},  // only 0x0A counts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uniform::count_newlines(c.data.data(), c.data.size()), c.newlines)
        << c.data.size() << " bytes";
  }
  // Every length around those edges, from every alignment.
  std::mt19937 rng(5);
  std::string text(3 * 255 * 32, 'x');
  for (char& c : text) c = rng() % 3 == 0 ? '\n' : 'x';
  for (std::size_t from = 0; from < 32; from += 7) {
    for (std::size_t n = 0; from + n <= text.size(); n += n < 300 ? 1 : 61) {
      const char* data = text.data() + from;
      ASSERT_EQ(uniform::count_newlines(data, n),
                static_cast<std::size_t>(std::count(data, data + n, '\n')))
          << n << " bytes from " << from;
    }
  }
}

// Runs the reader as the pipeline does, in one thread with the plain
// kernel; returns the output and the largest piece it handed over.
std::pair<std::string, std::size_t> read_and_normalise(std::string_view input,
                                                       std::size_t piece_size) {
  uniform::StringSource source(input);
  uniform::PieceReader reader(source, piece_size);
  uniform::StringSink out;
  uniform::PieceBuffer piece;
  bool continues = false;
  std::size_t lines = 0;
  std::size_t largest = 0;
  for (;;) {
    const auto next = reader.next(piece, continues, lines);
    if (next == uniform::PieceReader::Next::end) break;
    largest = std::max(largest, piece.size());
    if (next == uniform::PieceReader::Next::long_word) {
      EXPECT_EQ(reader.stream_word(piece, out), uniform::StreamEnd::complete);
      continue;
    }
    EXPECT_EQ(lines, uniform::count_newlines(piece.data(), piece.size()));
    uniform::PieceBuffer normalised;
    uniform::normalise_piece(uniform::reference_kernel,
                             {piece.data(), piece.size()}, continues,
                             normalised);
    out.write(normalised.data(), normalised.size());
  }
  EXPECT_FALSE(reader.failed());
  return {out.bytes, largest};
}

TEST(PieceReader, WordsLongerThanAPieceAreStreamed) {
  // Each long word ends in a different way: a separator, a colon after a
  // digit, a full stop before the end, the end itself; with a trigger
  // early, late (across a read), or none.
  const std::string l(5000, 'l');
  const std::string cases[] = {
      l + " fim\n",
      l + "7 fim\n",
      "7" + l + "\n",
      l + "ww" + "w" + l + "\n",
      l + "@" + l + ",x 2\n",
      l + "5:30 ok",
      l + ":" + l + "\n",
      l + "." + l + ".",
      l + ",",
      l + ", " + l + " 1",
      std::string(3000, '9') + ":" + std::string(3000, '9'),
      l + std::string(2000, '\0') + "http " + l,
      "a:" + l + "\n:" + l,
  };
  for (const std::string& input : cases) {
    const auto want = test_support::reference(input).output;
    for (const std::size_t piece_size : {1u, 7u, 1000u}) {
      const auto [got, largest] = read_and_normalise(input, piece_size);
      EXPECT_TRUE(got == want)
          << input.substr(5000, 40) << " in pieces of " << piece_size;
      // The word is never held whole: a piece, then reads of a piece.
      EXPECT_LE(largest, 2 * piece_size + 4096) << piece_size;
    }
  }
}

TEST(PieceReader, ShortLinesMakePiecesOfAtMostMaxLines) {
  struct Case {
    std::string input;
    std::size_t max_lines;
  };
  const Case cases[] = {
      {std::string(10000, '\n'), 7},
      {[] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += "a\n";
         return s + "tail without newline";
       }(),
       100},
      {"x\ny\nz", 1},
      {"one line, no newline", 1},
  };
  for (const Case& c : cases) {
    uniform::StringSource source(c.input);
    uniform::PieceReader reader(source, 1 << 16, c.max_lines);
    uniform::PieceBuffer piece;
    bool continues = false;
    std::size_t lines = 0;
    std::string joined;
    while (reader.next(piece, continues, lines) ==
           uniform::PieceReader::Next::piece) {
      EXPECT_LE(lines, c.max_lines);
      EXPECT_EQ(lines, uniform::count_newlines(piece.data(), piece.size()));
      EXPECT_FALSE(continues);
      joined.append(piece.data(), piece.size());
    }
    std::string want = c.input;
    if (!want.empty() && want.back() != '\n') want += '\n';
    EXPECT_TRUE(joined == want) << c.max_lines;
  }
}

#undef N

}  // namespace
