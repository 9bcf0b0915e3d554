#include "rules/scan_sentence.h"

#include <gtest/gtest.h>

#include <string>

#include "rules/language_res.h"

namespace {

#define N "N\xDAMERO"

struct Case {
  std::string line;  // the sentence without its newline
  std::string want;  // what is written for it, without the newline
};

// Byte-exact input and output lines for the joining rules and the classes.
const Case cases[] = {
    {"", ""},
    {"Ver www.x.y ou 12:30, fim.", "Ver SITE ou " N ":" N ", fim."},
    // comma: only a following space separates
    {"1,5", N},
    {"1.000,50", N},
    {"1, 5", N ", " N},
    {"1,\t2", N "\t" N},
    {"fim,", "fim,"},
    {"12,", N},
    {"1,,2", N},
    // colon: separates after a digit and at the start of the line
    {"12:30", N ":" N},
    {"1:2:3", N ":" N ":" N},
    {"12:", N ":"},
    {"abc1:def", N ":def"},
    {"Nota: texto", "Nota: texto"},
    {"Nota:12", N},
    {"a:1:b", N ":b"},
    {"http://x:80/y", "SITE"},
    {":30", ":" N},
    {" :30", " " N},
    {"1::2", N ":" N},
    {"\xBA:1", "\xBA" N},
    // full stop: only the last byte of the line separates
    {"Em 2005.", "Em " N "."},
    {".", "."},
    {"3.14", N},
    {".5", N},
    {"Em 2005. Depois", "Em " N " Depois"},
    {"Espera...", "Espera..."},
    {"2005.\r", N "\r"},
    {"2005. ", N " "},
    {"2005.\t", N "\t"},
    // classes, in order
    {"abcwwwdef", "SITE"},
    {"giftpack", "SITE"},
    {"http", "SITE"},
    {"a@ftp.x.y", "SITE"},
    {"x@1", "E-MAIL"},
    {"www1", "SITE"},
    {"@", "E-MAIL"},
    {"WWW.X.Y", "WWW.X.Y"},
    {"HTTP://X", "HTTP://X"},
    // separators split what looks like one address
    {"http://x/y?z=1", "SITE?z=" N},
    {"a-b@c", "a-E-MAIL"},
    {"e-mail", "e-mail"},
    {"12/13", N},
    {"12-13", N "-" N},
    {"(12)", "(" N ")"},
    {"x;1", "x;" N},
    {"a;b", "a;b"},
    // bytes above 0x7F
    {"1\xAA", N},
    {"20\xB0", N},
    {"1\xBA", N "\xBA"},
    {"x\xFF"
     "1",
     "x\xFF" N},
    {"\xE1gua 5\xAA feira", "\xE1gua " N " feira"},
    {"\xDF\xFF\xA0", "\xDF\xFF\xA0"},
    // separators in a row and at both ends
    {"  a  1  ", "  a  " N "  "},
    {"\r\r", "\r\r"},
};

std::string scan(const std::string& sent, bool continues_line = false) {
  uniform::StringSink sink;
  {
    uniform::ByteWriter out(sink, 7);  // small, so that blocks get flushed
    std::string word;
    uniform::scan_sentence(sent, word, out, continues_line);
    EXPECT_TRUE(word.empty());
    EXPECT_TRUE(out.flush());
  }
  return sink.bytes;
}

TEST(ScanSentence, ByteExactCases) {
  for (const Case& c : cases) {
    EXPECT_EQ(scan(c.line + "\n"), c.want + "\n") << "line '" << c.line << "'";
  }
}

TEST(ScanSentence, EveryByteBetweenTwoDigits) {
  // Between "1" and "2" a byte joins them into one number exactly when it
  // is in the letter set, or is '/', '@', ',' (no space follows) or '.'
  // (the line goes on); a colon after a digit, and every other byte, is a
  // separator and is copied unchanged.
  const std::string joining_signs = "/@,.";
  for (int b = 1; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool joins =
        uniform::letter(c) != 0 || joining_signs.find(c) != std::string::npos;
    const std::string sent = std::string("1") + c + "2\n";
    const std::string word = c == '@' ? "E-MAIL" : N;
    const std::string want =
        joins ? word + "\n" : std::string(N) + c + N + "\n";
    EXPECT_EQ(scan(sent), want) << b;
  }
}

TEST(ScanSentence, PieceThatContinuesALine) {
  // Inside a long line, a colon at the start of a piece follows a byte that
  // is not a digit, so it joins.
  EXPECT_EQ(scan(":30 ", true), N " ");
  EXPECT_EQ(scan(":30 ", false), ":" N " ");
  // A full stop before a cut that is not the line's end joins.
  EXPECT_EQ(scan("2005. ", true), N " ");
}

TEST(ScanSentence, LongWordsAreKeptWhole) {
  const std::string word(70000, 'x');
  EXPECT_EQ(scan(word + " " + word + "1\n"), word + " " N "\n");
  EXPECT_EQ(scan(std::string(5000, '.') + "\n"), std::string(5000, '.') + "\n");
}

#undef N

}  // namespace
