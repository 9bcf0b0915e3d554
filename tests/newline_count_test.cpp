// Each way of counting newlines that the processor runs, tested for
// itself, and the choice among them.
#include "pieces/newline_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

class NewlineCount : public ::testing::TestWithParam<uniform::NewlineCounter> {
};

INSTANTIATE_TEST_SUITE_P(
    , NewlineCount, ::testing::ValuesIn(uniform::newline_counters()),
    [](const ::testing::TestParamInfo<uniform::NewlineCounter>& counter) {
      return std::string(counter.param.name);
    });

TEST_P(NewlineCount, MatchesTheBytes) {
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
    EXPECT_EQ(GetParam().count(c.data.data(), c.data.size()), c.newlines)
        << c.data.size() << " bytes";
  }
  // Every length around those edges, from every alignment.
  std::mt19937 rng(5);
  std::string text(3 * 255 * 32, 'x');
  for (char& c : text) c = rng() % 3 == 0 ? '\n' : 'x';
  for (std::size_t from = 0; from < 32; from += 7) {
    for (std::size_t n = 0; from + n <= text.size(); n += n < 300 ? 1 : 61) {
      const char* data = text.data() + from;
      ASSERT_EQ(GetParam().count(data, n),
                static_cast<std::size_t>(std::count(data, data + n, '\n')))
          << n << " bytes from " << from;
    }
  }
}

TEST(NewlineCounters, ThePortableOneFirstAndTheWidestChosen) {
  const auto counters = uniform::newline_counters();
  ASSERT_GE(counters.size(), 1u);
  EXPECT_STREQ(counters.front().name, "portable");
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  EXPECT_EQ(counters.size(), __builtin_cpu_supports("avx2") ? 2u : 1u);
#endif
  // The choice is the last, and it counts as they all do.
  const std::string text = "a\nb\n\n" + std::string(5000, '\n');
  for (const auto& c : counters) {
    EXPECT_EQ(c.count(text.data(), text.size()), 5003u) << c.name;
  }
  EXPECT_EQ(uniform::count_newlines(text.data(), text.size()), 5003u);
}

}  // namespace
