#include <gtest/gtest.h>

#include "rules/is_letter.h"
#include "rules/language_res.h"

namespace {

struct Range {
  int first;
  int last;
};

// The letter set written as the ranges of byte values it covers.
constexpr Range members[] = {
    {0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}, {0xAA, 0xAA}, {0xB0, 0xB0},
    {0xC0, 0xC4}, {0xC7, 0xCF}, {0xD1, 0xD6}, {0xD9, 0xDC}, {0xE0, 0xE4},
    {0xE7, 0xEF}, {0xF1, 0xF6}, {0xF9, 0xFC},
};

bool expected_member(int b) {
  for (const Range& r : members) {
    if (b >= r.first && b <= r.last) return true;
  }
  return false;
}

TEST(LetterSet, EveryByteValueAgreesWithTheRanges) {
  int count = 0;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const int want = expected_member(b) ? 1 : 0;
    EXPECT_EQ(uniform::letter(c), want) << "byte 0x" << std::hex << b;
    EXPECT_EQ(uniform::is_letter(c), want) << "byte 0x" << std::hex << b;
    count += want;
  }
  EXPECT_EQ(count, 112);
}

TEST(LetterSet, NamedNeighboursAndLookAlikes) {
  struct Case {
    int byte;
    int member;
  };
  const Case cases[] = {
      {0x30, 1}, {0x39, 1}, {0x41, 1}, {0x5A, 1}, {0x61, 1}, {0x7A, 1},
      {0x2F, 0}, {0x3A, 0}, {0x40, 0}, {0x5B, 0}, {0x60, 0}, {0x7B, 0},
      {0x2C, 0}, {0x2E, 0}, {0x2D, 0}, {0x27, 0}, {0x5F, 0}, {0x20, 0},
      {0x09, 0}, {0x0D, 0}, {0x0A, 0}, {0x00, 0}, {0xAA, 1}, {0xB0, 1},
      {0xBA, 0}, {0xC5, 0}, {0xC6, 0}, {0xD0, 0}, {0xD8, 0}, {0xDD, 0},
      {0xDE, 0}, {0xDF, 0}, {0xE5, 0}, {0xE6, 0}, {0xF0, 0}, {0xF8, 0},
      {0xFD, 0}, {0xFE, 0}, {0xFF, 0}, {0xB5, 0}, {0xD7, 0}, {0xF7, 0},
      {0xB2, 0}, {0xB3, 0}, {0xB9, 0}, {0xBC, 0}, {0xBD, 0}, {0xBE, 0},
      {0xA0, 0}, {0xE1, 1}, {0xDA, 1}, {0xC7, 1}, {0xF1, 1}, {0xFC, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uniform::letter(static_cast<char>(c.byte)), c.member)
        << "byte 0x" << std::hex << c.byte;
  }
}

TEST(LetterSet, AnswerDependsOnTheEightBitsOnly) {
  EXPECT_EQ(uniform::letter(static_cast<char>(-31)), 1);  // 0xE1 as signed
  EXPECT_EQ(uniform::letter(static_cast<char>(225)), 1);
  EXPECT_EQ(uniform::letter(static_cast<char>(-1)), 0);  // 0xFF as signed
  for (int b = 0x80; b <= 0xA9; ++b) {
    EXPECT_EQ(uniform::letter(static_cast<char>(b)), 0) << b;
  }
}

}  // namespace
