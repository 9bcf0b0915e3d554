// uniform::normalise, the in-memory form of a run: its bytes and its count
// for each shape of text, and agreement with the built program.
#include "uniform/normalise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/utf8_of_latin1.h"

namespace {

using test_support::utf8_of_latin1;

#define N "N\xDAMERO"

struct Case {
  const char* name;
  std::string text;
  std::string want;
  std::uint64_t sentences;
};

const Case cases[] = {
    {"empty", "", "", 0},
    {"lone newline", "\n", "\n", 1},
    {"missing final newline", "fim 3", "fim " N "\n", 1},
    {"final newline kept once", "fim\n", "fim\n", 1},
    {"empty lines count", "a\n\n\nb", "a\n\n\nb\n", 4},
    {"zero bytes dropped",
     std::string("a\0b 1\0"
                 "2\n",
                 8),
     "ab " N "\n", 1},
    {"line of zero bytes", std::string("\0\0\nx", 4), "\nx\n", 2},
    {"labels", "Ver www.x.y ou 12:30, fim.\nmail ana@x.pt ftp.y 1,5 Em 2005.\n",
     "Ver SITE ou " N ":" N ", fim.\nmail E-MAIL SITE " N " Em " N ".\n", 2},
    {"site beats e-mail and number", "http://a@b/1 a@1\n", "SITE E-MAIL\n", 1},
    {"Latin-1 letters join", "S\xE3o 2\xAA p\xE1g\n", "S\xE3o " N " p\xE1g\n",
     1},
    {"CR and 0xFF are kept", "1\r\n\xFF\n", N "\r\n\xFF\n", 2},
};

TEST(Normalise, BytesAndSentenceCount) {
  for (const Case& c : cases) {
    std::uint64_t sentences = 12345;
    EXPECT_EQ(uniform::normalise(c.text, &sentences), c.want) << c.name;
    EXPECT_EQ(sentences, c.sentences) << c.name;
    EXPECT_EQ(uniform::normalise(c.text), c.want) << c.name << ": no count";
  }
}

TEST(Normalise, CountOfAManyLineText) {
  std::string text;
  std::string want;
  for (int i = 0; i < 100000; ++i) {
    text += "linha " + std::to_string(i) + "\n";
    want += "linha " N "\n";
  }
  std::uint64_t sentences = 0;
  EXPECT_TRUE(uniform::normalise(text, &sentences) == want);
  EXPECT_EQ(sentences, 100000u);
}

// The call promises the program's own bytes, so each case also goes
// through the built binary on a real file.
TEST(Normalise, MatchesTheProgram) {
  for (const Case& c : cases) {
    test_support::TempDir dir;
    const std::string in = dir.file("in.txt");
    test_support::write_file(in, c.text);
    const auto r = test_support::run_uniform({in});
    ASSERT_EQ(r.exit_status, 0) << c.name;
    EXPECT_EQ(uniform::normalise(c.text),
              test_support::read_file(in + ".uniform"))
        << c.name;
  }
}

// The UTF-8 call: every case above in UTF-8 gives its output in UTF-8, with
// the same count; and characters beyond Latin-1 are kept as separators.
TEST(NormaliseUtf8, EveryCaseInUtf8) {
  for (const Case& c : cases) {
    std::uint64_t sentences = 12345;
    EXPECT_EQ(uniform::normalise_utf8(utf8_of_latin1(c.text), &sentences),
              utf8_of_latin1(c.want))
        << c.name;
    EXPECT_EQ(sentences, c.sentences) << c.name;
  }
}

TEST(NormaliseUtf8, CharactersBeyondLatin1AreSeparators) {
  EXPECT_EQ(uniform::normalise_utf8("custa 5\xE2\x82\xAC ou 10\xC2\xAA vez, "
                                    "3\xC3\xA3o\n"),
            "custa N\xC3\x9AMERO\xE2\x82\xAC ou N\xC3\x9AMERO vez, "
            "N\xC3\x9AMERO\n");
  EXPECT_EQ(uniform::normalise_utf8("\xEF\xBB\xBFwww.a\xC4\x80"
                                    "b\xFF"
                                    "1"),
            "\xEF\xBB\xBFSITE\xC4\x80"
            "b\xFFN\xC3\x9AMERO\n");
}

#undef N

}  // namespace
