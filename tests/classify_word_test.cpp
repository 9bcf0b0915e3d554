#include "rules/classify_word.h"

#include <gtest/gtest.h>

#include <cstring>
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

// The labels as the kernels store them: exact bytes, zero-padded to one
// store, in each encoding.
TEST(Labels, BytesInEachEncoding) {
  using uniform::rules::Label;
  struct Row {
    Label label;
    const char* latin1;
    const char* utf8;
  };
  for (const Row& r :
       {Row{Label::site, "SITE", "SITE"}, Row{Label::email, "E-MAIL", "E-MAIL"},
        Row{Label::number, "N\xDAMERO", "N\xC3\x9AMERO"}}) {
    for (const auto& [set, want] :
         {std::pair{&uniform::rules::latin1_labels, r.latin1},
          std::pair{&uniform::rules::utf8_labels, r.utf8}}) {
      EXPECT_EQ((*set)[r.label], want);
      const auto i = static_cast<std::size_t>(r.label);
      char padded[uniform::rules::label_store] = {};
      std::memcpy(padded, want, std::strlen(want));
      EXPECT_EQ(std::memcmp(set->padded[i], padded, sizeof padded), 0) << want;
    }
  }
  EXPECT_EQ(uniform::rules::latin1_labels.largest(), 6u);
  EXPECT_EQ(uniform::rules::utf8_labels.largest(), 7u);
  EXPECT_EQ(uniform::rules::largest_label_size, 7u);
}

// Every mix of triggers in a word, and the label it gets.
TEST(Labels, TheFirstTriggerClassWins) {
  using uniform::rules::Label;
  using uniform::rules::label_of;
  struct Row {
    bool site, at, digit;
    std::optional<Label> want;
  };
  for (const Row& r : {Row{false, false, false, std::nullopt},
                       Row{false, false, true, Label::number},
                       Row{false, true, false, Label::email},
                       Row{false, true, true, Label::email},
                       Row{true, false, false, Label::site},
                       Row{true, false, true, Label::site},
                       Row{true, true, false, Label::site},
                       Row{true, true, true, Label::site}}) {
    EXPECT_EQ(label_of(r.site, r.at, r.digit), r.want)
        << r.site << r.at << r.digit;
  }
}

}  // namespace
