#include "pieces/sentence_numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "reference/sentence_loop.h"

namespace {

// One formatted line each, from first on.
std::string plain_lines(std::uint64_t first, std::uint64_t count) {
  uniform::StringSink sink;
  uniform::ByteWriter plain(sink);
  for (std::uint64_t i = 0; i < count; ++i) {
    uniform::write_sentence_line(plain, first + i);
  }
  plain.flush();
  return sink.bytes;
}

std::string counted_lines(std::uint64_t after, std::uint64_t count) {
  uniform::PieceBuffer out;
  uniform::SentenceNumbers numbers(after);
  numbers.write(out, count / 2);
  numbers.write(out, 0);
  numbers.write(out, count - count / 2);
  return {out.data(), out.size()};
}

TEST(SentenceNumbers, MatchesFormattingEachNumber) {
  // Across every change in the number of digits up to a million.
  EXPECT_TRUE(counted_lines(0, 1001000) == plain_lines(1, 1001000));
  EXPECT_EQ(counted_lines(0, 2), "Sentence 1\nSentence 2\n");
}

TEST(SentenceNumbers, PastThe32BitRange) {
  EXPECT_EQ(counted_lines(2147483646, 3),
            "Sentence 2147483647\nSentence 2147483648\nSentence 2147483649\n");
  EXPECT_EQ(counted_lines(4294967295, 1), "Sentence 4294967296\n");
  EXPECT_EQ(counted_lines(18446744073709551613ULL, 2),
            "Sentence 18446744073709551614\nSentence 18446744073709551615\n");
}

TEST(SentenceNumbers, StartAnywhere) {
  struct Case {
    std::uint64_t after;
    std::uint64_t count;
  };
  const Case cases[] = {
      {9, 3},          {99, 2},           {123456, 10},
      {2147483646, 3}, {999999999999, 2}, {18446744073709551613ULL, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(counted_lines(c.after, c.count),
              plain_lines(c.after + 1, c.count))
        << c.after;
  }
}

TEST(SentenceNumbers, WrittenInCallsOfAnySize) {
  // Calls that end inside a run of ten and start the next one there.
  const std::uint64_t calls[] = {1, 3, 7, 13, 1, 0, 9, 10, 11, 20, 2};
  for (const std::uint64_t after : {0ULL, 5ULL, 95ULL, 999ULL, 99999ULL}) {
    uniform::PieceBuffer out;
    uniform::SentenceNumbers numbers(after);
    std::uint64_t total = 0;
    for (const std::uint64_t count : calls) {
      numbers.write(out, count);
      total += count;
    }
    EXPECT_EQ(std::string(out.data(), out.size()),
              plain_lines(after + 1, total))
        << after;
  }
}

}  // namespace
