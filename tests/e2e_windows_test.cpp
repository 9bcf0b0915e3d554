// What only the Windows build does: its files and standard output are text
// streams. The expected bytes here are written out in full, CR LF and all,
// rather than derived, so that they pin the translation itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/target.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::exists;
using test_support::read_file;
using test_support::run_uniform;
using test_support::TempDir;
using test_support::write_file;

#define N "N\xDAMERO"

std::string crlf_sentence_lines(int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i) {
    lines += "Sentence " + std::to_string(i) + "\r\n";
  }
  return lines;
}

struct Case {
  const char* name;
  std::string input;
  std::string output;  // the bytes of the output file
  int sentences;
};

const Case cases[] = {
    {"CR LF line ends", "a 1\r\nb\r\n", "a " N "\r\nb\r\n", 2},
    {"LF alone still ends a line", "a\nb 2\n", "a\r\nb " N "\r\n", 2},
    {"missing final line end", "abc", "abc\r\n", 1},
    {"lone CR is a separator", "12\r3\r\n", N "\r" N "\r\n", 1},
    {"CR CR LF keeps the first CR", "a\r\r\n", "a\r\r\n", 1},
    {"full stop before CR LF ends the line", "12\r\n3.\r\n", N "\r\n" N ".\r\n",
     2},
    {"CR before 0x1A stays", "ab\r\x1A", "ab\r\r\n", 1},
    {"CR at the very end stays", "ab\r", "ab\r\r\n", 1},
    {"0x1A in the middle of a line", "x 1\x1Ay 2\r\nz\r\n", "x " N "\r\n", 1},
    {"0x1A at the start",
     "\x1A"
     "abc\r\n",
     "", 0},
    {"0x1A after a line",
     "a\x1A"
     "b\n\x1A",
     "a\r\n", 1},
    {"zero byte before CR LF", std::string("a\0\r\nb\r\n", 7), "a\r\nb\r\n", 2},
    {"empty lines", "\r\n\r\n", "\r\n\r\n", 2},
};

TEST(Windows, TextModeFiles) {
  SKIP_UNLESS_WINDOWS("CR LF and 0x1A are plain bytes elsewhere");
  for (const Case& c : cases) {
    TempDir dir;
    const std::string in = dir.file("in.txt");
    write_file(in, c.input);
    const auto r = run_uniform({in});
    EXPECT_EQ(r.exit_status, 0) << c.name;
    EXPECT_EQ(r.out, crlf_sentence_lines(c.sentences)) << c.name;
    EXPECT_EQ(read_file(in + ".uniform"), c.output) << c.name;
  }
}

TEST(Windows, CrLfSplitAcrossReadBlocks) {
  SKIP_UNLESS_WINDOWS("CR LF is two bytes elsewhere");
  // The file is read in blocks of 64 KiB (TextModeSource::default_capacity)
  // and handed on in blocks of 256 KiB (ByteReader::default_capacity): a CR
  // as the last byte of either block still pairs with the LF after it.
  for (std::size_t block : {std::size_t{1} << 16, std::size_t{1} << 18}) {
    TempDir dir;
    const std::string in = dir.file("in.txt");
    const std::string line(block - 1, 'x');
    write_file(in, line + "\r\n1\r\n");
    const auto r = run_uniform({in});
    EXPECT_EQ(r.exit_status, 0) << block;
    EXPECT_EQ(r.out, "Sentence 1\r\nSentence 2\r\n") << block;
    EXPECT_TRUE(read_file(in + ".uniform") == line + "\r\n" N "\r\n") << block;
  }
}

TEST(Windows, WildcardsReachTheProgramUnexpanded) {
  SKIP_UNLESS_WINDOWS("tested with a file named *.txt elsewhere");
  // No file name holds * or ? on Windows: the argument is opened as typed,
  // fails, and the files it would match are left alone.
  TempDir dir;
  write_file(dir.file("a.txt"), "a 1\n");
  write_file(dir.file("b.txt"), "b 2\n");
  for (const char* pattern : {"*.txt", "?.txt", "*"}) {
    const std::string arg = dir.file(pattern);
    const auto r = run_uniform({arg});
    EXPECT_EQ(r.exit_status, 1) << pattern;
    EXPECT_EQ(r.out, "\tERROR: can not open file " + arg + "\r\n") << pattern;
    EXPECT_FALSE(exists(dir.file("a.txt.uniform"))) << pattern;
    EXPECT_FALSE(exists(dir.file("b.txt.uniform"))) << pattern;
  }
}

TEST(Windows, PathsBeyondMaxPath) {
  SKIP_UNLESS_WINDOWS("paths are limited by name, not length, elsewhere");
  // The ANSI file calls take paths up to MAX_PATH (260) bytes: a longer
  // input cannot be opened, and an input close to it leaves no room for
  // the output's ".uniform".
  TempDir dir;
  const std::string base = dir.file("");
  ASSERT_LT(base.size(), 100u);
  const std::string near_limit = base + std::string(255 - base.size(), 'n');
  write_file(near_limit, "1\n");
  auto r = run_uniform({near_limit});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out,
            "\tERROR: can not create file " + near_limit + ".uniform\r\n");

  const fs::path deep =
      dir.path() / std::string(150, 'a') / std::string(150, 'b');
  fs::create_directories(deep);
  const std::string beyond = (deep / "texto.txt").string();
  write_file(beyond, "1\n");
  r = run_uniform({beyond});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "\tERROR: can not open file " + beyond + "\r\n");
  EXPECT_FALSE(exists(beyond + ".uniform"));
}

#undef N

}  // namespace
