// The reader: where it cuts the input into pieces, the zero bytes it drops,
// the newlines it counts, and words longer than a piece.
#include "pieces/piece_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "io/stream_end.h"
#include "pieces/long_word.h"
#include "support/normalise_in_memory.h"

namespace {

TEST(PieceReader, CutsAfterTheLastSeparatorThatNeedsNothingAfterIt) {
  struct Case {
    std::string data;
    bool continues_line;
    std::size_t cut;
  };
  const Case cases[] = {
      {"abc\ndef", true, 4},
      {"a\nb c", true, 4},
      {"abc def", true, 4},
      {"1,2.3", true, 0},  // one word
      {"abc", true, 0},
      {"ab\xFF"
       "c",
       true, 3},
      {"x\ty", true, 2},
      {"", true, 0},
      {"a b.", true, 2},    // the full stop's rule needs the next byte
      {"a b,", true, 2},    // and so does the comma's
      {"1:2:3", true, 4},   // a colon after a digit separates
      {"a:b", true, 0},     // one after a letter joins
      {":ab", false, 1},    // at a line's start it separates
      {":ab", true, 0},     // but not inside a line
      {"x\n:ab", true, 3},  // after a newline it starts the line
      {std::string("a \0b", 4), true, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uniform::find_cut(c.data.data(), c.data.size(), c.continues_line),
              c.cut)
        << c.data;
  }
}

TEST(PieceReader, DropsZeroBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"abc", "abc"},
      {std::string("\0", 1), ""},
      {std::string(1000, '\0'), ""},
      {std::string("a\0b\0\0c\0", 7), "abc"},
      {std::string("\0\n\0", 3), "\n"},
  };
  for (const auto& [in, want] : cases) {
    std::string bytes = in;
    bytes.resize(uniform::drop_zero_bytes(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, want) << in.size() << " bytes";
  }
}

// How far a long word runs in a read: where it ends, and the last byte
// left undecided until the byte after it is read.
TEST(PieceReader, RunOfWord) {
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

// Runs the reader as the pipeline does, in one thread with the plain
// kernel and a long word's runs fed to the long-word streamer; returns the
// output and the largest piece it handed over.
std::pair<std::string, std::size_t> read_and_normalise(std::string_view input,
                                                       std::size_t piece_size) {
  uniform::StringSource source(input);
  uniform::PieceReader reader(source, piece_size);
  uniform::StringSink out;
  uniform::PieceBuffer piece;
  bool continues = false;
  std::size_t lines = 0;
  std::size_t largest = 0;
  for (;;) {
    const auto next = reader.next(piece, continues, lines);
    if (next == uniform::PieceReader::Next::end) break;
    largest = std::max(largest, piece.size());
    if (next == uniform::PieceReader::Next::long_word) {
      uniform::LongWord word(out);
      uniform::PieceReader::LongWordRun run;
      do {
        EXPECT_EQ(reader.next_run(piece, run), uniform::StreamEnd::complete);
        largest = std::max(largest, piece.size());
        word.add(run.joined);
      } while (!run.last);
      word.finish();
      out.write(run.after.data(), run.after.size());
      continue;
    }
    EXPECT_EQ(lines, uniform::count_newlines(piece.data(), piece.size()));
    uniform::PieceBuffer normalised;
    uniform::normalise_piece(uniform::reference_kernel,
                             {piece.data(), piece.size()}, continues,
                             normalised);
    out.write(normalised.data(), normalised.size());
  }
  EXPECT_FALSE(reader.failed());
  return {out.bytes, largest};
}

TEST(PieceReader, WordsLongerThanAPieceAreStreamed) {
  // Each long word ends in a different way: a separator, a colon after a
  // digit, a full stop before the end, the end itself; with a trigger
  // early, late (across a read), or none.
  const std::string l(5000, 'l');
  const std::string cases[] = {
      l + " fim\n",
      l + "7 fim\n",
      "7" + l + "\n",
      l + "ww" + "w" + l + "\n",
      l + "@" + l + ",x 2\n",
      l + "5:30 ok",
      l + ":" + l + "\n",
      l + "." + l + ".",
      l + ",",
      l + ", " + l + " 1",
      std::string(3000, '9') + ":" + std::string(3000, '9'),
      l + std::string(2000, '\0') + "http " + l,
      "a:" + l + "\n:" + l,
  };
  for (const std::string& input : cases) {
    const auto want = test_support::reference(input).output;
    for (const std::size_t piece_size : {1u, 7u, 1000u}) {
      const auto [got, largest] = read_and_normalise(input, piece_size);
      EXPECT_TRUE(got == want)
          << input.substr(5000, 40) << " in pieces of " << piece_size;
      // The word is never held whole: a piece, then reads of a piece.
      EXPECT_LE(largest, 2 * piece_size + 4096) << piece_size;
    }
  }
}

// Gives its bytes a few at a time, as a pipe may.
class TrickleSource final : public uniform::ByteSource {
 public:
  explicit TrickleSource(std::string_view bytes) : rest_(bytes) {}
  long read(char* data, std::size_t n) override {
    n = std::min({n, rest_.size(), std::size_t{5}});
    std::copy_n(rest_.data(), n, data);
    rest_.remove_prefix(n);
    return static_cast<long>(n);
  }

 private:
  std::string_view rest_;
};

// A long word comes in runs of bytes that all join it, none longer than a
// read; a colon after its last digit comes after it, since a piece that
// started with it would read it as joining, and the rest of the line is the
// next piece.
TEST(PieceReader, ALongWordComesInRunsAndTheColonAfterItAlone) {
  const std::string digits(20, '9');
  for (const bool utf8 : {false, true}) {
    const std::string input = digits + ":x 1\n";
    TrickleSource source(input);
    uniform::PieceReader reader(
        source, 7, uniform::PieceReader::default_max_lines,
        utf8 ? uniform::Encoding::utf8 : uniform::Encoding::latin1);
    uniform::PieceBuffer piece;
    bool continues = false;
    std::size_t lines = 0;
    ASSERT_EQ(reader.next(piece, continues, lines),
              uniform::PieceReader::Next::long_word);
    std::string word;
    uniform::PieceReader::LongWordRun run;
    int runs = 0;
    do {
      ASSERT_EQ(reader.next_run(piece, run), uniform::StreamEnd::complete);
      EXPECT_LE(run.joined.size(), 2 * 7u);
      word.append(run.joined);
      ++runs;
    } while (!run.last);
    EXPECT_EQ(word, digits);
    EXPECT_GT(runs, 1);
    EXPECT_EQ(run.after, ":");
    ASSERT_EQ(reader.next(piece, continues, lines),
              uniform::PieceReader::Next::piece);
    EXPECT_EQ(std::string(piece.data(), piece.size()), "x 1\n");
    EXPECT_TRUE(continues);
    EXPECT_EQ(lines, 1u);
  }
}

// A word that ends with the input, and one that ends at a space, leave
// nothing to go out after them.
TEST(PieceReader, ALongWordWithNoColonAfterItHasNothingAfter) {
  for (const std::string& input :
       {std::string(30, 'a'), std::string(30, 'a') + " b\n"}) {
    TrickleSource source(input);
    uniform::PieceReader reader(source, 7);
    uniform::PieceBuffer piece;
    bool continues = false;
    std::size_t lines = 0;
    ASSERT_EQ(reader.next(piece, continues, lines),
              uniform::PieceReader::Next::long_word);
    std::string word;
    uniform::PieceReader::LongWordRun run;
    do {
      ASSERT_EQ(reader.next_run(piece, run), uniform::StreamEnd::complete);
      word.append(run.joined);
    } while (!run.last);
    EXPECT_EQ(word, std::string(30, 'a'));
    EXPECT_TRUE(run.after.empty());
  }
}

TEST(PieceReader, ShortLinesMakePiecesOfAtMostMaxLines) {
  struct Case {
    std::string input;
    std::size_t max_lines;
  };
  const Case cases[] = {
      {std::string(10000, '\n'), 7},
      {[] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += "a\n";
         return s + "tail without newline";
       }(),
       100},
      {"x\ny\nz", 1},
      {"one line, no newline", 1},
  };
  for (const Case& c : cases) {
    uniform::StringSource source(c.input);
    uniform::PieceReader reader(source, 1 << 16, c.max_lines);
    uniform::PieceBuffer piece;
    bool continues = false;
    std::size_t lines = 0;
    std::string joined;
    while (reader.next(piece, continues, lines) ==
           uniform::PieceReader::Next::piece) {
      EXPECT_LE(lines, c.max_lines);
      EXPECT_EQ(lines, uniform::count_newlines(piece.data(), piece.size()));
      EXPECT_FALSE(continues);
      joined.append(piece.data(), piece.size());
    }
    std::string want = c.input;
    if (!want.empty() && want.back() != '\n') want += '\n';
    EXPECT_TRUE(joined == want) << c.max_lines;
  }
}

}  // namespace
