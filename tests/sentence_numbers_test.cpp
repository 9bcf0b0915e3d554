#include "sentence_numbers.h"

#include <gtest/gtest.h>

#include <string>

#include "console.h"

namespace {

TEST(SentenceNumbers, MatchesFormattingEachNumber) {
  // Across every change in the number of digits up to a million.
  uniform::StringSink fast_sink;
  uniform::StringSink plain_sink;
  {
    uniform::ByteWriter fast(fast_sink);
    uniform::ByteWriter plain(plain_sink);
    uniform::SentenceNumbers numbers;
    numbers.write(fast, 999);
    numbers.write(fast, 0);
    numbers.write(fast, 1000001);
    for (std::uint64_t i = 1; i <= 1001000; ++i) {
      uniform::write_sentence_line(plain, i);
    }
    fast.flush();
    plain.flush();
  }
  EXPECT_TRUE(fast_sink.bytes == plain_sink.bytes);
  EXPECT_EQ(fast_sink.bytes.substr(0, 22), "Sentence 1\nSentence 2\n");
}

}  // namespace
