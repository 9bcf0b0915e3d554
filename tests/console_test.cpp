/*
 * Checks the line that write_sentence_line prints, newline included, on both sides of the signed
 * 32-bit limit and at the largest 64-bit count.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "reference/sentence_loop.h"

namespace {

std::string sentence_line(std::uint64_t n) {
  uniform::StringSink sink;
  uniform::ByteWriter out(sink);
  uniform::write_sentence_line(out, n);
  // The writer may still hold the line until this.
  out.flush();
  return sink.bytes;
}

TEST(Console, SentenceLinesPastThe32BitRange) {
  EXPECT_EQ(sentence_line(1), "Sentence 1\n");
  EXPECT_EQ(sentence_line(2147483647), "Sentence 2147483647\n");
  EXPECT_EQ(sentence_line(2147483648ULL), "Sentence 2147483648\n");
  EXPECT_EQ(sentence_line(18446744073709551615ULL),
            "Sentence 18446744073709551615\n");
}

}  // namespace
