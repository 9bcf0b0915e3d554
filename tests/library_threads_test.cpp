// The library from several threads at once, and its own threads: a text
// above the limit of the calling thread alone is normalised by the
// pipeline's workers, which the ThreadSanitizer build watches.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "library/run.h"
#include "support/test_texts.h"
#include "support/utf8_of_latin1.h"
#include "uniform/normalise.h"

namespace {

// A line and what it becomes, with every rule and class in it.
const std::string line = "Ver www.x.y ou 12:30, fim. a@b 3,5 \xE1gua n.\n";
const std::string normalised =
    "Ver SITE ou N\xDAMERO:N\xDAMERO, fim. E-MAIL N\xDAMERO \xE1gua n.\n";

using test_support::repeated;
using test_support::utf8_of_latin1;

TEST(LibraryThreads, ATextAboveTheLimitGoesToThePipelinesThreads) {
  const std::uint64_t limit = uniform::library::single_thread_limit;
  const uniform::Options all_cores;
  EXPECT_EQ(uniform::library::threads_for(all_cores, limit), 1u);
  EXPECT_EQ(uniform::library::threads_for(all_cores, limit + 1),
            all_cores.threads);
  uniform::Options three;
  three.threads = 3;
  EXPECT_EQ(uniform::library::threads_for(three, limit + 1), 3u);

  const std::string text = repeated(line, static_cast<std::size_t>(limit) + 1);
  ASSERT_GT(text.size(), limit);
  const std::uint64_t lines = text.size() / line.size();
  std::uint64_t sentences = 0;
  EXPECT_TRUE(uniform::normalise(text, &sentences) ==
              repeated(normalised, lines * normalised.size()));
  EXPECT_EQ(sentences, lines);
  EXPECT_TRUE(uniform::normalise_utf8(utf8_of_latin1(text), &sentences) ==
              utf8_of_latin1(repeated(normalised, lines * normalised.size())));
  EXPECT_EQ(sentences, lines);
}

TEST(LibraryThreads, SixteenThreadsCallNormaliseAndNormaliseUtf8AtOnce) {
  // Small texts on each calling thread, large ones through the pipeline's
  // threads inside each call.
  const std::string texts[] = {
      line, repeated(line, 5000),
      repeated(
          line,
          static_cast<std::size_t>(uniform::library::single_thread_limit) + 1)};
  std::vector<std::string> want;
  for (const std::string& t : texts) {
    want.push_back(
        repeated(normalised, t.size() / line.size() * normalised.size()));
  }
  constexpr int callers = 16;
  std::vector<int> wrong(callers, 0);
  std::vector<std::thread> threads;
  for (int c = 0; c < callers; ++c) {
    threads.emplace_back([&, c] {
      for (int round = 0; round < 3; ++round) {
        for (std::size_t k = 0; k < std::size(texts); ++k) {
          const std::size_t i = (k + static_cast<std::size_t>(c)) % 3;
          wrong[static_cast<std::size_t>(c)] +=
              uniform::normalise(texts[i]) != want[i];
          wrong[static_cast<std::size_t>(c)] +=
              uniform::normalise_utf8(utf8_of_latin1(texts[i])) !=
              utf8_of_latin1(want[i]);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int c = 0; c < callers; ++c) {
    EXPECT_EQ(wrong[static_cast<std::size_t>(c)], 0) << "caller " << c;
  }
}

}  // namespace
