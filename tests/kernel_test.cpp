// Each kernel held byte for byte to the plain scanner on Latin-1 pieces:
// pieces as the reader cuts them, pieces of many blocks, and the rules at
// every offset around a block's edge.
#include "kernels/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "reference/piece_check.h"
#include "support/kernel_test.h"
#include "support/test_texts.h"

namespace {

using uniform::latin1_piece_mismatch;

KERNEL_TEST_SUITE(Kernel);

TEST_P(Kernel, EveryWellFormedPiece) {
  // Pieces as the reader cuts them, including from inside a line.
  std::mt19937 rng(777);
  for (int round = 0; round < 3000; ++round) {
    std::string piece =
        test_support::random_input(rng, static_cast<std::size_t>(round % 90));
    piece += " \n"[round % 2];
    ASSERT_EQ(latin1_piece_mismatch(kernel(), piece, round % 3 == 0), "")
        << "round " << round;
  }
}

TEST_P(Kernel, PiecesOfManyBlocks) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t size =
        std::uniform_int_distribution<std::size_t>(100, 3000)(rng);
    std::string piece = round % 2 == 0 ? test_support::block_text(rng, size)
                                       : test_support::random_input(rng, size);
    piece += " \n"[round % 2];
    ASSERT_EQ(latin1_piece_mismatch(kernel(), piece, round % 3 == 0), "")
        << "round " << round;
  }
}

TEST_P(Kernel, BlockEdgeCases) {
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
        ASSERT_EQ(latin1_piece_mismatch(kernel(), piece, continues_line), "")
            << "\"" << rule << "\" at " << offset;
      }
    }
  }
}

TEST_P(Kernel, EveryBytePairAtEveryOffsetOfABlock) {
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
        ASSERT_EQ(test_support::mismatch_at_every_offset(
                      latin1_piece_mismatch, kernel(), {pair, 2},
                      context.filler, ' ', context.trigger),
                  "");
      }
    }
  }
}

TEST_P(Kernel, TriplesOverTheRulesAlphabetAtEveryOffsetOfABlock) {
  // The bytes that the rules tell apart: triggers and the starts of sites,
  // the bytes whose neighbours decide, separators, and letters in and out
  // of the set.
  const std::string alphabet = "19@wftph:,. \n\t\xE1\xBAl";
  for (const char separator : {' ', '\n'}) {
    for (const char a : alphabet) {
      for (const char b : alphabet) {
        for (const char c : alphabet) {
          const char triple[] = {a, b, c};
          ASSERT_EQ(test_support::mismatch_at_every_offset(
                        latin1_piece_mismatch, kernel(), {triple, 3}, 'l',
                        separator, true),
                    "");
        }
      }
    }
  }
}

TEST_P(Kernel, HandlesTextWithoutZeroBytesItself) {
  // The fallback must not hide a kernel that declines everything.
  const std::string piece = "Ver www.x.y ou 12:30, fim.\n";
  uniform::PieceBuffer out;
  EXPECT_TRUE(kernel().normalise(piece, false, out));
  EXPECT_EQ(std::string(out.data(), out.size()),
            "Ver SITE ou N\xDAMERO:N\xDAMERO, fim.\n");
}

const uniform::Kernel* available(std::string_view name) {
  for (const uniform::Kernel* k : uniform::available_kernels()) {
    if (name == k->name) return k;
  }
  return nullptr;
}

TEST(KernelTable, TheProcessorsKernelsAreOffered) {
  const auto offered = uniform::available_kernels();
  ASSERT_GE(offered.size(), 2u);
  EXPECT_STREQ(offered[0]->name, "reference");
  EXPECT_STREQ(offered[1]->name, "table");
  EXPECT_EQ(&uniform::best_kernel(), offered.back());
  // Those offered are those built that the processor runs, in their order.
  std::vector<const uniform::Kernel*> runs;
  for (const uniform::Kernel* k : uniform::built_kernels()) {
    if (uniform::runs_here(*k)) runs.push_back(k);
  }
  EXPECT_TRUE(
      std::equal(runs.begin(), runs.end(), offered.begin(), offered.end()));
#if defined(__x86_64__)
  EXPECT_NE(available("sse2"), nullptr);
#endif
}

#if defined(__x86_64__) || defined(__i386__)
TEST(KernelTable, VectorKernelsAreOfferedWhereTheProcessorHasWhatTheyNeed) {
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
  } cases[] = {{"table", true},
               {"sse2", sse2},
               {"avx2_patch", avx2 && bit_ops},
               {"avx2_lists", avx2 && bit_ops},
               {"avx2", avx2 && bit_ops},
               {"avx512_patch", avx512},
               {"avx512_lists", avx512},
               {"avx512", avx512}};
  for (const auto& c : cases) {
    EXPECT_EQ(available(c.name) != nullptr, c.runs) << c.name;
  }
  const char* best = avx512            ? "avx512"
                     : avx2 && bit_ops ? "avx2"
                     : sse2            ? "sse2"
                                       : "table";
  EXPECT_STREQ(uniform::best_kernel().name, best);
}
#endif

#if defined(__aarch64__)
TEST(KernelTable, NeonKernelsAreOfferedOnEveryArm64Processor) {
  for (const char* name : {"table", "neon_lists", "neon"}) {
    EXPECT_NE(available(name), nullptr) << name;
  }
  EXPECT_STREQ(uniform::best_kernel().name, "neon");
}
#endif

}  // namespace
