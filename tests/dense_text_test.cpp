// Every kernel on pieces of many thousands of bytes, of the shapes that the
// kernels' ways for dense text (kernels/label_lists.h) go through in
// stretches of blocks: more labels in a block than it lists without a loop,
// words and gaps between labels that run across the edges of those
// stretches, gaps longer than a fixed copy, and the last bytes of a piece,
// which that way leaves to the byte-by-byte emitter. Latin-1 and UTF-8,
// held to the reference kernel (through the translation for UTF-8).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "kernels/kernel.h"
#include "kernels/utf8_pieces.h"
#include "support/utf8_of_latin1.h"

namespace {

// One part of a dense piece, chosen at random.
std::string dense_part(std::mt19937& rng) {
  std::uniform_int_distribution<int> kind(0, 11);
  std::uniform_int_distribution<std::size_t> length(1, 700);
  switch (kind(rng)) {
    case 0: {  // 32 labelled words in 64 bytes, and more
      std::string s;
      for (int i = std::uniform_int_distribution<int>(1, 200)(rng); i > 0; --i)
        s += "1 ";
      return s;
    }
    case 1:  // a gap between labels longer than any fixed copy
      return std::string(length(rng), 'a') + " ";
    case 2:  // a long word with a trigger at its end
      return std::string(length(rng) * 8, 'l') + "9 ";
    case 3:  // a long word without one
      return std::string(length(rng) * 8, 'l') + ", ";
    case 4:
      return "x@y.pt ";
    case 5:
      return "www.\xE1.pt ftp http:";
    case 6:
      return "12:30, 3.14 fim.\n";
    case 7:
      return "\n:5 a:1:b 1,2 1, 2 ";
    case 8:
      return "\xAA"
             "7\xBA"
             "7 ";
    case 9:
      return "@ ";
    default:
      return "casa palavra e ";
  }
}

std::string dense_piece(std::mt19937& rng, std::size_t size) {
  std::string s;
  while (s.size() < size) s += dense_part(rng);
  s.resize(size);
  return s + " \n"[rng() % 2];
}

TEST(DenseText, EveryKernelMatchesTheReferenceAcrossStretches) {
  std::mt19937 rng(8080);
  for (int round = 0; round < 300; ++round) {
    const std::string piece = dense_piece(
        rng, std::uniform_int_distribution<std::size_t>(3000, 20000)(rng));
    for (const bool continues_line : {false, true}) {
      uniform::PieceBuffer want;
      uniform::normalise_piece(uniform::reference_kernel, piece, continues_line,
                               want);
      for (const uniform::Kernel* kernel : uniform::available_kernels()) {
        uniform::PieceBuffer got;
        ASSERT_TRUE(kernel->normalise(piece, continues_line, got))
            << kernel->name << " declined round " << round;
        ASSERT_EQ(std::string_view(got.data(), got.size()),
                  std::string_view(want.data(), want.size()))
            << kernel->name << " on round " << round << ", continues_line "
            << continues_line;
      }
    }
  }
}

TEST(DenseText, EveryKernelsOwnUtf8MatchesTheTranslationAcrossStretches) {
  std::mt19937 rng(9090);
  uniform::Utf8Scratch scratch;
  std::size_t own = 0;
  for (int round = 0; round < 200; ++round) {
    const std::string piece = test_support::utf8_of_latin1(dense_piece(
        rng, std::uniform_int_distribution<std::size_t>(3000, 15000)(rng)));
    for (const bool continues_line : {false, true}) {
      uniform::PieceBuffer want;
      uniform::normalise_utf8_piece(uniform::reference_kernel, piece,
                                    continues_line, want, scratch);
      for (const uniform::Kernel* kernel : uniform::available_kernels()) {
        if (kernel->normalise_utf8 == nullptr) continue;
        ++own;
        uniform::PieceBuffer got;
        ASSERT_TRUE(kernel->normalise_utf8(piece, continues_line, got))
            << kernel->name << " declined round " << round;
        ASSERT_EQ(std::string_view(got.data(), got.size()),
                  std::string_view(want.data(), want.size()))
            << kernel->name << " on round " << round << ", continues_line "
            << continues_line;
      }
    }
  }
  EXPECT_GT(own, 0u) << "no kernel reads UTF-8 itself";
}

// A labelled word ending at every offset of the bytes that the list way
// leaves to the emitter, and before them, for every piece length over a
// few blocks.
TEST(DenseText, EveryKernelMatchesTheReferenceAtEveryLengthNearTheEnd) {
  for (std::size_t n = 60; n < 900; ++n) {
    std::string piece;
    for (std::size_t i = 0; piece.size() + 1 < n; ++i) {
      piece += i % 7 == 0 ? "12 " : (i % 5 == 0 ? "wwwx " : "ab ");
    }
    piece.resize(n - 1);
    piece += '\n';
    uniform::PieceBuffer want;
    uniform::normalise_piece(uniform::reference_kernel, piece, false, want);
    for (const uniform::Kernel* kernel : uniform::available_kernels()) {
      uniform::PieceBuffer got;
      uniform::normalise_piece(*kernel, piece, false, got);
      ASSERT_EQ(std::string_view(got.data(), got.size()),
                std::string_view(want.data(), want.size()))
          << kernel->name << " on a piece of " << n;
    }
  }
}

}  // namespace
