// Words longer than a piece: where they end, and what is written for them
// when they arrive a few bytes at a time.
#include "pieces/long_word.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/normalise_in_memory.h"

namespace {

#define N "N\xDAMERO"

TEST(LongWord, RunOfWord) {
  struct Case {
    std::string bytes;
    char before;
    bool at_end;
    std::size_t joined;
    bool ended;
  };
  const Case cases[] = {
      {"abc", ' ', false, 3, false},
      {"abc def", ' ', false, 3, true},
      {"ab,", ' ', false, 2, false},  // the comma needs the byte after it
      {"ab,", ' ', true, 3, false},   // a newline follows: it joins
      {"ab.", ' ', false, 2, false},
      {"ab.", ' ', true, 2, true},  // the full stop before the newline
      {"ab, c", ' ', false, 2, true},
      {"ab,c", ' ', false, 4, false},
      {"a.b", ' ', false, 3, false},
      {"1:2", ' ', false, 1, true},  // a colon after a digit separates
      {"a:2", ' ', false, 3, false},
      {":2", '7', false, 0, true},  // the digit before came earlier
      {":2", 'x', false, 2, false},
      {"/@\xE1\xAA", ' ', false, 4, false},
      {"a\xBA", ' ', false, 1, true},  // not in the letter set
      {"", ' ', false, 0, false},
  };
  for (const Case& c : cases) {
    const uniform::WordRun run = uniform::run_of_word(
        c.bytes.data(), c.bytes.size(), c.before, c.at_end);
    EXPECT_EQ(run.joined, c.joined) << c.bytes;
    EXPECT_EQ(run.ended, c.ended) << c.bytes;
  }
}

TEST(LongWord, LabelOrWordWhateverTheReadsThatBringIt) {
  struct Case {
    std::vector<std::string> reads;
    std::string output;
  };
  const Case cases[] = {
      {{"abc", "def"}, "abcdef"}, {{"ww", "w"}, "SITE"},
      {{"w", "w", "w"}, "SITE"},  {{"h", "t", "t", "p"}, "SITE"},
      {{"ht", "t"}, "htt"},       {{"xf", "tp"}, "SITE"},
      {{"1", "@"}, "E-MAIL"},     {{"a@", "b", "ftp"}, "SITE"},
      {{"abc", "7"}, N},          {{"7", "abc", "@"}, "E-MAIL"},
      {{"WWW"}, "WWW"},
  };
  for (const Case& c : cases) {
    uniform::StringSink cuts_back;
    test_support::AppendOnlySink append_only;
    for (uniform::ByteSink* sink :
         {static_cast<uniform::ByteSink*>(&cuts_back),
          static_cast<uniform::ByteSink*>(&append_only)}) {
      // What was there before the word stays.
      sink->write("x ", 2);
      uniform::LongWord word(*sink);
      for (const std::string& r : c.reads) ASSERT_TRUE(word.add(r));
      ASSERT_TRUE(word.finish());
    }
    EXPECT_EQ(cuts_back.bytes, "x " + c.output) << c.output;
    EXPECT_EQ(append_only.bytes, "x " + c.output) << c.output;
  }
}

TEST(LongWord, WordWithoutTriggerIsWrittenAsItComes) {
  // Nothing of it is held: each read is in the sink before the next.
  uniform::StringSink sink;
  uniform::LongWord word(sink);
  ASSERT_TRUE(word.add("abc"));
  EXPECT_EQ(sink.bytes, "abc");
  ASSERT_TRUE(word.add("def"));
  EXPECT_EQ(sink.bytes, "abcdef");
  ASSERT_TRUE(word.add("9"));
  EXPECT_EQ(sink.bytes, "");  // cut back: a label is coming
  ASSERT_TRUE(word.finish());
  EXPECT_EQ(sink.bytes, N);
}

#undef N

}  // namespace
