// The built program on real files: the output file and standard output,
// byte for byte, for the shapes of input that the sentence loop must handle.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "support/files_in_play.h"
#include "support/run_program.h"
#include "support/target.h"
#include "support/temp_dir.h"

namespace {

using test_support::read_file;
using test_support::run_uniform;
using test_support::TempDir;
using test_support::text_bytes;
using test_support::write_file;

#define N "N\xDAMERO"

std::string sentence_lines(int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i) {
    lines += "Sentence " + std::to_string(i) + "\n";
  }
  return lines;
}

struct Case {
  const char* name;
  std::string input;
  std::string output;
  int sentences;
  // Text streams that translate read these bytes otherwise; the Windows
  // build's own cases are in e2e_windows_test.cpp.
  bool untranslated_only = false;
};

const Case cases[] = {
    {"empty file", "", "", 0},
    {"lone newline", "\n", "\n", 1},
    {"missing final newline", "abc", "abc\n", 1},
    {"final newline", "abc\n", "abc\n", 1},
    {"empty line between", "a\n\nb\n", "a\n\nb\n", 3},
    {"only empty lines", "\n\n\n", "\n\n\n", 3},
    {"zero byte inside a line", std::string("a\0b\n", 4), "ab\n", 1},
    {"line of zero bytes", std::string("x\n\0\0\ny\n", 7), "x\n\ny\n", 3},
    {"zero byte after the last newline", std::string("x\n\0", 3), "x\n\n", 2},
    {"zero joins the bytes around it", std::string("w\0ww 1\0:2\n", 10),
     "SITE " N ":" N "\n", 1},
    {"zero before the final full stop", std::string("2005.\0\n", 7), N ".\n",
     1},
    {"zero between comma and space", std::string("1,\0 5\n", 6), N ", " N "\n",
     1},
    {"0xFF is data",
     "a\xFF"
     "b\n\xFF\n",
     "a\xFF"
     "b\n\xFF\n",
     2},
    {"0x1A is data",
     "a\x1A"
     "b\n\x1A",
     "a\x1A"
     "b\n\x1A\n",
     2, true},
    {"CR is a separator", "12\r\n3.\r\n", N "\r\n" N "\r\n", 2, true},
    {"the example line", "Ver www.x.y ou 12:30, fim.\n",
     "Ver SITE ou " N ":" N ", fim.\n", 1},
    {"full stop at the end without newline", "Em 2005.", "Em " N ".\n", 1},
};

TEST(SentenceLoop, OutputFileAndProgressLines) {
  for (const Case& c : cases) {
    if (c.untranslated_only && test_support::windows_target()) continue;
    TempDir dir;
    const std::string in = dir.file("in.txt");
    write_file(in, c.input);
    const auto r = run_uniform({in});
    EXPECT_EQ(r.exit_status, 0) << c.name;
    EXPECT_EQ(r.out, text_bytes(sentence_lines(c.sentences))) << c.name;
    EXPECT_EQ(read_file(in + ".uniform"), text_bytes(c.output)) << c.name;
    EXPECT_EQ(read_file(in), c.input) << c.name << ": input changed";
  }
}

TEST(SentenceLoop, EveryByteValueAroundNumbers) {
  TempDir dir;
  std::string input;
  std::string want;
  // On Windows 0x1A would end the input (e2e_windows_test.cpp tests that).
  const bool text_mode = test_support::windows_target();
  int lines = 0;
  for (int b = 1; b < 256; ++b) {
    if (b == '\n' || (text_mode && b == 0x1A)) continue;
    ++lines;
    input += "7";
    input += static_cast<char>(b);
    input += " x\n";
  }
  write_file(dir.file("bytes"), input);
  const auto r = run_uniform({dir.file("bytes")});
  EXPECT_EQ(r.exit_status, 0);
  const std::string out = read_file(dir.file("bytes.uniform"));
  // Spot checks that tie this run to the word rules: a letter joins the
  // number, a separator byte is kept after the label.
  EXPECT_NE(out.find(text_bytes(N "\xBA x\n")), std::string::npos);
  EXPECT_NE(out.find(text_bytes(N " x\n" N " x\n")), std::string::npos);
  EXPECT_EQ(out.find("7"), std::string::npos);
  EXPECT_EQ(lines, text_mode ? 253 : 254);
  EXPECT_EQ(r.out, text_bytes(sentence_lines(lines)));
}

TEST(SentenceLoop, LongLinesAndWordsAreProcessedWhole) {
  TempDir dir;
  const std::string word(300000, 'p');
  std::string input;
  for (int i = 0; i < 40; ++i) input += "palavra 12 ";
  input += word + " " + word + "9 " + word + ".\n";
  write_file(dir.file("long"), input);
  std::string want;
  for (int i = 0; i < 40; ++i) want += "palavra " N " ";
  want += word + " " N " " + word + ".\n";
  const auto r = run_uniform({dir.file("long")});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, text_bytes("Sentence 1\n"));
  EXPECT_TRUE(read_file(dir.file("long.uniform")) == text_bytes(want));
}

TEST(SentenceLoop, ManyLinesAreNumberedInOrder) {
  TempDir dir;
  std::string input;
  std::string want;
  for (int i = 0; i < 50000; ++i) {
    input += "linha " + std::to_string(i) + " fim\n";
    want += "linha " N " fim\n";
  }
  write_file(dir.file("many"), input);
  const auto r = run_uniform({dir.file("many")});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.out == text_bytes(sentence_lines(50000)));
  EXPECT_TRUE(read_file(dir.file("many.uniform")) == text_bytes(want));
}

TEST(SentenceLoop, ExistingOutputIsTruncated) {
  TempDir dir;
  write_file(dir.file("a"), "1\n");
  write_file(dir.file("a.uniform"), std::string(10000, 'z'));
  EXPECT_EQ(run_uniform({dir.file("a")}).exit_status, 0);
  EXPECT_EQ(read_file(dir.file("a.uniform")), text_bytes(N "\n"));
}

TEST(SentenceLoop, SuffixIsAppendedEvenTwice) {
  TempDir dir;
  write_file(dir.file("a.uniform"), "x\n");
  EXPECT_EQ(run_uniform({dir.file("a.uniform")}).exit_status, 0);
  EXPECT_EQ(read_file(dir.file("a.uniform.uniform")), text_bytes("x\n"));
}

TEST(SentenceLoop, FurtherArgumentsAreIgnored) {
  TempDir dir;
  write_file(dir.file("a"), "1\n");
  const auto r = run_uniform({dir.file("a"), dir.file("b"), "--help"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, text_bytes("Sentence 1\n"));
  EXPECT_FALSE(test_support::exists(dir.file("b.uniform")));
}

TEST(SentenceLoop, WildcardsAreNotExpanded) {
  SKIP_ON_WINDOWS("no file name holds a * there (e2e_windows_test.cpp)");
  TempDir dir;
  write_file(dir.file("*.txt"), "star 1\n");
  write_file(dir.file("other.txt"), "other\n");
  const auto r = run_uniform({dir.file("*.txt")});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file(dir.file("*.txt.uniform")), "star " N "\n");
  EXPECT_FALSE(test_support::exists(dir.file("other.txt.uniform")));
}

#undef N

TEST(SentenceLoop, FifoIsReadAsAStream) {
  SKIP_ON_WINDOWS("no FIFOs");
  // Several pieces' worth, with a long line across them, through a FIFO: the
  // same bytes as from a regular file.
  std::string text;
  for (int i = 0; text.size() < (3u << 20); ++i) {
    text += "linha " + std::to_string(i) + " de www.x.pt, fim.\n";
    if (i % 5000 == 0) text += std::string(400000, 'z') + " 7\n";
  }
  TempDir dir;
  write_file(dir.file("file"), text);
  ASSERT_EQ(run_uniform({dir.file("file")}).exit_status, 0);
  const std::string fifo = dir.file("fifo");
  ASSERT_TRUE(test_support::make_fifo(fifo));
  std::thread writer([&] { write_file(fifo, text); });
  const auto r = run_uniform({fifo});
  writer.join();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(read_file(fifo + ".uniform") ==
              read_file(dir.file("file.uniform")));
  EXPECT_TRUE(r.out == run_uniform({dir.file("file")}).out);
}

}  // namespace
