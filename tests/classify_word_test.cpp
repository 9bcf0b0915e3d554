#include "rules/classify_word.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* word;
  const char* text;  // what is written for it
};

const std::string number = "N\xDAMERO";

const Case cases[] = {
    {"www.x.y", "SITE"},
    {"abcwwwdef", "SITE"},
    {"giftpack", "SITE"},
    {"http", "SITE"},
    {"ftp", "SITE"},
    {"ww", "ww"},
    {"htt", "htt"},
    {"ft", "ft"},
    {"a@ftp.x.y", "SITE"},
    {"www1", "SITE"},
    {"x@1", "E-MAIL"},
    {"@", "E-MAIL"},
    {"a@b.c", "E-MAIL"},
    {"1", "N\xDAMERO"},
    {"3.14", "N\xDAMERO"},
    {"abc9", "N\xDAMERO"},
    {"1\xAA", "N\xDAMERO"},
    {"WWW.X.Y", "WWW.X.Y"},
    {"HTTP://X", "HTTP://X"},
    {"Ftp", "Ftp"},
    {"casa", "casa"},
    {"\xE1gua", "\xE1gua"},
    {"\xB2\xB3\xB9", "\xB2\xB3\xB9"},  // superscript digits are not digits
};

TEST(ClassifyWord, ClassesInOrder) {
  for (const Case& c : cases) {
    std::string word = c.word;
    uniform::classify_word(word);
    EXPECT_EQ(word, c.text) << "word " << c.word;
  }
}

TEST(ClassifyWord, NumberLabelIsSixLatin1Bytes) {
  std::string word = "42";
  uniform::classify_word(word);
  EXPECT_EQ(word, std::string("\x4E\xDA\x4D\x45\x52\x4F", 6));
}

TEST(ClassifyWord, LongWordIsSearchedToItsEnd) {
  std::string word(100000, 'a');
  word += "www";
  uniform::classify_word(word);
  EXPECT_EQ(word, "SITE");
  word = std::string(100000, 'b') + "7";
  uniform::classify_word(word);
  EXPECT_EQ(word, number);
}

}  // namespace
