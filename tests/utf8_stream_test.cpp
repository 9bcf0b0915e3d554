// The UTF-8 path through the pipeline: cut at every piece size, long words
// of two-byte letters, and Latin-1 text in UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "pieces/pipeline.h"
#include "reference/utf8_loop.h"
#include "support/test_texts.h"
#include "support/utf8_of_latin1.h"

namespace {

using test_support::utf8_of_latin1;

std::string utf8_stream(std::string_view text, std::size_t piece_size,
                        unsigned threads, std::uint64_t* lines = nullptr) {
  uniform::StringSource in(text);
  uniform::StringSink out;
  uniform::PipelineOptions options;
  options.encoding = uniform::Encoding::utf8;
  options.piece_size = piece_size;
  options.threads = threads;
  uniform::run_pipeline(in, out, nullptr, options, lines);
  return out.bytes;
}

// The reader cuts UTF-8 text only where the Latin-1 rules would, and never
// inside a letter: at every piece size, down to a byte, words longer than
// a piece included, the output is the reference's.
TEST(Utf8Stream, EveryPieceSizeMatchesTheReference) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const std::string text = test_support::random_utf8(rng, rng() % 300);
    std::uint64_t expected_lines = 0;
    const std::string expected = uniform::utf8_reference(text, &expected_lines);
    for (std::size_t piece = 1; piece < 40; piece += 1 + piece / 8) {
      for (unsigned threads : {1u, 3u}) {
        std::uint64_t lines = 0;
        ASSERT_EQ(utf8_stream(text, piece, threads, &lines), expected)
            << "piece " << piece << ", " << threads << " threads, round "
            << round;
        ASSERT_EQ(lines, expected_lines);
      }
    }
  }
}

TEST(Utf8Stream, LongWordsOfTwoByteLetters) {
  const std::string letters =
      "\xC3\xA9\xC3\xA7"
      "a\xC2\xAA";
  std::string word;
  while (word.size() < 5000) word += letters;
  const std::string texts[] = {
      word + " x\n",
      word + "1 x\n",
      "1" + word + "\n",
      word + "\xC3 x\n",
      word +
          "\xC3\x97"
          "1\n",
      word + "www\n",
      word +
          "\xE2\x82\xAC"
          "1\n",
      word + ",",
      word + ".\n" + word + "@",
  };
  for (const std::string& text : texts) {
    for (std::size_t piece : {7u, 64u, 1000u}) {
      // Compared as a whole, shown only by their ends: the words are long.
      const std::string got = utf8_stream(text, piece, 1);
      const std::string expected = uniform::utf8_reference(text);
      EXPECT_TRUE(got == expected)
          << "piece " << piece << ", text ending "
          << testing::PrintToString(text.substr(text.size() - 8))
          << ": got the end "
          << testing::PrintToString(
                 got.substr(got.size() - std::min<std::size_t>(got.size(), 16)))
          << ", expected "
          << testing::PrintToString(expected.substr(
                 expected.size() - std::min<std::size_t>(expected.size(), 16)));
    }
  }
}

// What the library's UTF-8 call promises: any Latin-1 text, in UTF-8,
// gives the Latin-1 output in UTF-8.
TEST(Utf8Stream, Latin1TextInUtf8GivesTheLatin1OutputInUtf8) {
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    const std::string latin1 = test_support::random_latin1(rng, rng() % 400);
    for (std::size_t piece : {3u, 17u, 256u}) {
      uniform::StringSource in(latin1);
      uniform::StringSink out;
      uniform::PipelineOptions options;
      options.piece_size = piece;
      options.threads = 2;
      uniform::run_pipeline(in, out, nullptr, options);
      ASSERT_EQ(utf8_stream(utf8_of_latin1(latin1), piece, 2),
                utf8_of_latin1(out.bytes))
          << testing::PrintToString(latin1);
    }
  }
}

// Every Latin-1 fixture of the project, in UTF-8, gives its Latin-1 output
// in UTF-8.
TEST(Utf8Stream, EveryFixtureInUtf8GivesItsLatin1OutputInUtf8) {
  namespace fs = std::filesystem;
  std::size_t seen = 0;
  for (const char* folder : {"samples", "fuzz/corpus"}) {
    for (const auto& entry :
         fs::directory_iterator(fs::path(UNIFORM_SOURCE_DIR) / folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string latin1((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
      for (std::size_t piece : {5u, 64u, 1u << 18}) {
        uniform::StringSource source(latin1);
        uniform::StringSink out;
        uniform::PipelineOptions options;
        options.piece_size = piece;
        uniform::run_pipeline(source, out, nullptr, options);
        EXPECT_TRUE(utf8_stream(utf8_of_latin1(latin1), piece, 0) ==
                    utf8_of_latin1(out.bytes))
            << entry.path() << " in pieces of " << piece;
      }
      ++seen;
    }
  }
  EXPECT_GE(seen, 8u);
}

}  // namespace
