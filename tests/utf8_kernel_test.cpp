// Each kernel on UTF-8 pieces, by its own UTF-8 function where it has one
// and through the Latin-1 translation where not (see piece_check.h): the
// cases, random pieces, pieces of many blocks, and letters, triggers and
// rules at every offset around a block's edge.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kernels/kernel.h"
#include "reference/piece_check.h"
#include "support/kernel_test.h"
#include "support/test_texts.h"
#include "support/utf8_cases.h"

namespace {

using uniform::utf8_piece_mismatch;

KERNEL_TEST_SUITE(Utf8Kernel);

// All but the reference read UTF-8 themselves: the reference is what the
// translation is held to.
TEST_P(Utf8Kernel, ReadsUtf8ItselfUnlessItIsTheReference) {
  EXPECT_EQ(kernel().normalise_utf8 != nullptr,
            &kernel() != &uniform::reference_kernel);
}

TEST_P(Utf8Kernel, Cases) {
  for (const auto& c : test_support::utf8_cases) {
    if (c.input.empty() || c.input.back() != '\n') continue;
    EXPECT_EQ(utf8_piece_mismatch(kernel(), c.input, false), "") << c.name;
  }
}

TEST_P(Utf8Kernel, RandomPieces) {
  std::mt19937 rng(11);
  for (int round = 0; round < 3000; ++round) {
    // A piece ends with its line, as the reader cuts it.
    const std::string text = test_support::random_utf8(rng, rng() % 200) + "\n";
    ASSERT_EQ(utf8_piece_mismatch(kernel(), text, false), "")
        << testing::PrintToString(text);
  }
}

// Two-byte letters and other characters on each side of a 64-byte block's
// edge, next to every trigger.
TEST_P(Utf8Kernel, LettersAndTriggersAcrossBlockEdges) {
  const std::string around[] = {
      "\xC3\xA9", "\xE2\x82\xAC", "\xC3", "\x80", "1",
      "@",        "www",          ". ",   ",",    ":"};
  for (std::size_t offset = 40; offset < 140; ++offset) {
    for (const std::string& a : around) {
      for (const std::string& b : around) {
        const std::string text = std::string(offset, 'x') + a + b + "y\n";
        ASSERT_EQ(utf8_piece_mismatch(kernel(), text, false), "")
            << offset << ": " << testing::PrintToString(a + b);
      }
    }
  }
}

// Every case at once, as one piece of several blocks, and then each case
// after a block of plain text, so that its bytes meet a block's edge.
TEST_P(Utf8Kernel, CasesInPiecesOfManyBlocks) {
  std::string all;
  for (const auto& c : test_support::utf8_cases) {
    if (c.input.find('\0') == std::string::npos) all += c.input + "\n";
  }
  std::vector<std::string> pieces = {all};
  for (const auto& c : test_support::utf8_cases) {
    for (std::size_t before = 50; before < 70; ++before) {
      pieces.push_back(std::string(before, ' ') + c.input +
                       std::string(130, 'x') + "\n");
    }
  }
  for (const std::string& piece : pieces) {
    ASSERT_EQ(utf8_piece_mismatch(kernel(), piece, false), "");
  }
}

TEST_P(Utf8Kernel, PiecesOfManyBlocks) {
  std::mt19937 rng(2718);
  for (int round = 0; round < 1500; ++round) {
    const std::size_t size = 100 + rng() % 3000;
    std::string piece;
    if (round % 4 == 0) {
      piece = test_support::random_utf8(rng, size);  // zero bytes among them
    } else if (round % 4 == 1) {
      for (const char c : test_support::random_utf8(rng, size)) {
        if (c != 0) piece.push_back(c);
      }
    } else {
      piece = test_support::utf8_block_text(rng, size);
    }
    piece += " \n"[round % 2];
    ASSERT_EQ(utf8_piece_mismatch(kernel(), piece, round % 3 == 0), "")
        << "round " << round;
  }
}

// Each rule in UTF-8 text placed at every offset around the edge between
// two blocks, after a run of plain text that lets the first block be
// copied only: the letter or word that runs across the edge must be known
// from that block's last bytes. The run is of one-byte or of two-byte
// letters.
TEST_P(Utf8Kernel, BlockEdgeCases) {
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
  for (const std::string filler : {"l", "\xC3\xA9"}) {
    for (const std::string& rule : rules) {
      for (std::size_t offset = 40; offset < 140; ++offset) {
        // offset bytes of filler, with a space about halfway.
        std::string piece =
            test_support::filler_bytes(filler, offset / 2) + " " +
            test_support::filler_bytes(filler, offset - offset / 2 - 1);
        piece += rule;
        piece += std::string(200, ' ');
        for (const bool continues_line : {false, true}) {
          ASSERT_EQ(utf8_piece_mismatch(kernel(), piece, continues_line), "")
              << testing::PrintToString(rule) << " at " << offset << " after "
              << testing::PrintToString(filler);
        }
      }
    }
  }
}

TEST_P(Utf8Kernel, PairsOfUnitsAtEveryOffsetOfABlock) {
  struct Context {
    char filler;
    bool trigger;
  };
  for (const Context context :
       {Context{' ', false}, Context{'l', false}, Context{'l', true}}) {
    for (const std::string& a : test_support::utf8_units) {
      for (const std::string& b : test_support::utf8_units) {
        ASSERT_EQ(test_support::mismatch_at_every_offset(
                      utf8_piece_mismatch, kernel(), a + b, context.filler, ' ',
                      context.trigger),
                  "");
      }
    }
  }
}

TEST_P(Utf8Kernel, TriplesOfUnitsAtEveryOffsetOfABlock) {
  const std::string units[] = {
      "\xC3\xA9", "\xC2\xAA", "\xC2\xBA", "\xC3", "\xA9", "\xE2\x82\xAC", "1",
      "w",        ":",        ",",        ".",    " ",    "\n",           "l"};
  for (const char separator : {' ', '\n'}) {
    for (const std::string& a : units) {
      for (const std::string& b : units) {
        for (const std::string& c : units) {
          ASSERT_EQ(test_support::mismatch_at_every_offset(
                        utf8_piece_mismatch, kernel(), a + b + c, 'l',
                        separator, true),
                    "");
        }
      }
    }
  }
}

// Every byte after each lead and before it, and before continuation bytes
// that make a letter after one lead or the other, or after neither.
TEST_P(Utf8Kernel, EveryByteBesideALeadOrAContinuationAtEveryOffset) {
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
        ASSERT_EQ(test_support::mismatch_at_every_offset(
                      utf8_piece_mismatch, kernel(), pair, 'l', ' ', trigger),
                  "");
      }
    }
  }
}

}  // namespace
