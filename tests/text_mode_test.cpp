/*
 * Checks the two adapters for Windows text mode: the source turns CR LF into LF and ends the text
 * at 0x1A, and the sink puts a CR before every LF. Tables of raw and converted text are run
 * through them with the data cut at every position and with tiny buffers, so that whatever an
 * adapter must remember between calls is put to the test. PieceSource decides where raw reads end
 * and read_all collects the result; FailingSink and the failing mode of PieceSource show how
 * errors travel.
 */
#include "io/text_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reference/byte_reader.h"

namespace {

using uniform::TextModeSink;
using uniform::TextModeSource;

// Hands out its pieces one read at a time (never more than asked for), then
// the end; fails instead of the end when told to. Counts the reads made.
// Empty pieces are dropped: a read gives 0 bytes only at the end.
class PieceSource final : public uniform::ByteSource {
 public:
  explicit PieceSource(std::vector<std::string> pieces,
                       bool fail_at_end = false)
      : fail_at_end_(fail_at_end) {
    for (std::string& p : pieces) {
      // Splitting at position 0 or at the end yields an empty piece, and handing that out would
      // look like the end of the data.
      if (!p.empty()) pieces_.push_back(std::move(p));
    }
  }

  long read(char* data, std::size_t n) override {
    ++reads;
    // Reads past the last piece repeat the same result, and they are counted too.
    if (piece_ == pieces_.size()) return fail_at_end_ ? -1 : 0;
    const std::string& p = pieces_[piece_];
    // A read stays within one piece: "abc" asked for 2 bytes at a time gives 2, then 1, even when
    // another piece follows. The cuts a test chooses are therefore the cuts the adapter sees.
    const std::size_t count = std::min(n, p.size() - offset_);
    p.copy(data, count, offset_);
    offset_ += count;
    if (offset_ == p.size()) {
      ++piece_;
      offset_ = 0;
    }
    return static_cast<long>(count);
  }

  int reads = 0;

 private:
  std::vector<std::string> pieces_;
  bool fail_at_end_;
  std::size_t piece_ = 0;
  // Stays below the size of the current piece between reads, because read moves on to the next
  // piece as soon as one is used up.
  std::size_t offset_ = 0;
};

// Reads source to its end, asking for chunk bytes at a time; "<error>" is
// appended when a read fails.
std::string read_all(uniform::ByteSource& source, std::size_t chunk) {
  std::string got;
  std::vector<char> buffer(chunk);
  for (;;) {
    const long n = source.read(buffer.data(), chunk);
    // Keeps the bytes read before the failure, so one string shows both.
    if (n < 0) return got + "<error>";
    if (n == 0) return got;
    got.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

struct ReadCase {
  const char* name;
  std::string raw;
  std::string text;
};

// A CR is dropped only when an LF comes directly after it: "\r\r\n" loses its second CR and keeps
// the first. 0x1A ends the text wherever it stands, and a CR just before it is kept.
const ReadCase read_cases[] = {
    {"empty", "", ""},
    {"no line end", "abc", "abc"},
    {"CR LF pairs", "a\r\nb\r\n", "a\nb\n"},
    {"LF alone", "a\nb\n", "a\nb\n"},
    {"lone CR inside", "a\rb", "a\rb"},
    {"lone CR at the end", "a\r", "a\r"},
    {"only a CR", "\r", "\r"},
    {"CR before CR LF", "\r\r\n", "\r\n"},
    {"CR after LF", "\n\r", "\n\r"},
    {"CR LF after LF", "a\n\r\n", "a\n\n"},
    {"two CRs", "\r\r", "\r\r"},
    {"CR before 0x1A", "a\r\x1A\n", "a\r"},
    {"0x1A inside a line",
     "ab\x1A"
     "cd\r\n",
     "ab"},
    {"0x1A first",
     "\x1A"
     "abc\r\n",
     ""},
    {"0x1A after a line",
     "a\r\n\x1A"
     "b\r\n",
     "a\n"},
    {"zero and 0xFF pass", std::string("\xFF\0\r\n", 4),
     std::string("\xFF\0\n", 3)},
    {"LF CR LF", "\n\r\n", "\n\n"},
};

TEST(TextModeSource, WholeInOneRead) {
  for (const ReadCase& c : read_cases) {
    PieceSource raw({c.raw});
    TextModeSource text(raw);
    EXPECT_EQ(read_all(text, 4096), c.text) << c.name;
  }
}

TEST(TextModeSource, RawReadsSplitAtEveryPosition) {
  for (const ReadCase& c : read_cases) {
    // Cutting "a\r\nb\r\n" at 2 ends the first read on the CR, so the source cannot yet tell
    // whether to drop it.
    for (std::size_t at = 0; at <= c.raw.size(); ++at) {
      PieceSource raw({c.raw.substr(0, at), c.raw.substr(at)});
      TextModeSource text(raw);
      EXPECT_EQ(read_all(text, 4096), c.text) << c.name << ", split at " << at;
    }
  }
}

TEST(TextModeSource, SmallBuffersAndReads) {
  for (const ReadCase& c : read_cases) {
    // Even a capacity of 0 must deliver the whole text.
    for (std::size_t capacity : {0u, 1u, 2u, 3u}) {
      for (std::size_t chunk : {1u, 2u, 5u}) {
        PieceSource raw({c.raw});
        TextModeSource text(raw, capacity);
        EXPECT_EQ(read_all(text, chunk), c.text)
            << c.name << ", capacity " << capacity << ", chunk " << chunk;
      }
    }
  }
}

TEST(TextModeSource, CrLfAcrossTheEngineReadBlock) {
  // The reader asks for default_capacity bytes a time: a CR as the last
  // byte of one block and its LF in the next still make one newline.
  const std::size_t block = uniform::ByteReader::default_capacity;
  std::string first(block - 1, 'x');
  first += '\r';
  PieceSource raw({first, "\nyz\r\n"});
  TextModeSource text(raw);
  uniform::ByteReader in(text);
  std::string got;
  for (int c = in.get(); c != uniform::ByteReader::end; c = in.get()) {
    got.push_back(static_cast<char>(c));
  }
  EXPECT_FALSE(in.failed());
  EXPECT_EQ(got, std::string(block - 1, 'x') + "\nyz\n");
}

TEST(TextModeSource, NothingIsReadAfter0x1A) {
  PieceSource raw({"ab\x1A", "more", "and more"});
  TextModeSource text(raw);
  EXPECT_EQ(read_all(text, 16), "ab");
  const int reads = raw.reads;
  char c;
  EXPECT_EQ(text.read(&c, 1), 0);
  EXPECT_EQ(raw.reads, reads);
  // The first piece already holds the 0x1A, so the other two are never asked for.
  EXPECT_EQ(reads, 1);
}

TEST(TextModeSource, ReadErrorsComeThrough) {
  const ReadCase cases[] = {
      {"error first", "", "<error>"},
      {"error after bytes", "ab\r\n", "ab\n<error>"},
      // The CR waits for the byte after it, which never comes.
      {"error after a CR", "ab\r", "ab<error>"},
  };
  for (const ReadCase& c : cases) {
    PieceSource raw({c.raw}, true);
    TextModeSource text(raw);
    EXPECT_EQ(read_all(text, 16), c.text) << c.name;
    char byte;
    // A second read must report the error again and not an ordinary end.
    EXPECT_EQ(text.read(&byte, 1), -1) << c.name << ": error not kept";
  }
}

struct WriteCase {
  const char* name;
  std::string text;
  std::string raw;
};

// An LF gains a CR whatever stands before it, so "a\r\n" becomes "a\r\r\n", which the source would
// read back as "a\r\n". 0x1A has no special meaning when writing.
const WriteCase write_cases[] = {
    {"empty", "", ""},
    {"no newline", "abc", "abc"},
    {"one newline", "\n", "\r\n"},
    {"lines", "a\nb\n", "a\r\nb\r\n"},
    {"newlines in a row", "\n\n", "\r\n\r\n"},
    {"CR before a newline gains another", "a\r\n", "a\r\r\n"},
    {"CR, 0x1A, zero and 0xFF pass", std::string("\r\x1A\0\xFF", 4),
     std::string("\r\x1A\0\xFF", 4)},
};

// Writes text through a TextModeSink in two writes split at the given
// position.
std::string write_split(const std::string& text, std::size_t at,
                        std::size_t capacity) {
  uniform::StringSink raw;
  TextModeSink sink(raw, capacity);
  EXPECT_TRUE(sink.write(text.data(), at));
  EXPECT_TRUE(sink.write(text.data() + at, text.size() - at));
  // Taken while the sink is still alive and with no flush, so each write must have passed on all
  // its bytes before returning.
  return raw.bytes;
}

TEST(TextModeSink, EveryNewlineBecomesCrLf) {
  for (const WriteCase& c : write_cases) {
    // Capacities 0 and 1 are smaller than the CR LF pair that a single newline turns into.
    for (std::size_t capacity : {0u, 1u, 2u, 3u, 4096u}) {
      for (std::size_t at = 0; at <= c.text.size(); ++at) {
        EXPECT_EQ(write_split(c.text, at, capacity), c.raw)
            << c.name << ", capacity " << capacity << ", split at " << at;
      }
    }
  }
}

TEST(TextModeSink, LongTextPassesWhole) {
  std::string text;
  std::string raw;
  for (int i = 0; i < 100000; ++i) {
    text += "linha " + std::to_string(i) + "\n";
    raw += "linha " + std::to_string(i) + "\r\n";
  }
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of over a megabyte
  // each.
  EXPECT_TRUE(write_split(text, text.size() / 3, 4096) == raw);
}

class FailingSink final : public uniform::ByteSink {
 public:
  bool write(const char*, std::size_t) override {
    ++writes;
    return false;
  }
  int writes = 0;
};

TEST(TextModeSink, WriteFailuresComeThrough) {
  // The text grows to 9 bytes: a buffer of 2 would need several raw writes, so going on after the
  // first failure would show in the count, while 4096 holds it all at once.
  for (std::size_t capacity : {2u, 4096u}) {
    FailingSink raw;
    TextModeSink sink(raw, capacity);
    const std::string text = "a\nb\nc\n";
    EXPECT_FALSE(sink.write(text.data(), text.size())) << capacity;
    EXPECT_EQ(raw.writes, 1) << "went on writing after a failure";
  }
}

}  // namespace
