// The plain UTF-8 loop, which the UTF-8 path is held to: the cases, its
// line count, and agreement with the Latin-1 loop on text that converts.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "reference/utf8_loop.h"
#include "support/normalise_in_memory.h"
#include "support/test_texts.h"
#include "support/utf8_cases.h"
#include "support/utf8_of_latin1.h"

namespace {

using test_support::utf8_of_latin1;

TEST(Utf8Reference, Cases) {
  for (const auto& c : test_support::utf8_cases) {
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

TEST(Utf8Reference, IsTheLatin1ReferenceOnTextThatConverts) {
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    const std::string latin1 = test_support::random_latin1(rng, rng() % 80);
    EXPECT_EQ(uniform::utf8_reference(utf8_of_latin1(latin1)),
              utf8_of_latin1(test_support::reference(latin1).output))
        << testing::PrintToString(latin1);
  }
}

}  // namespace
