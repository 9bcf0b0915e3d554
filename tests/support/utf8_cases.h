// The UTF-8 cases, with the reasons the rules give: what the plain UTF-8
// loop and every kernel must write for each.
#pragma once

#include <string>

namespace test_support {

using namespace std::string_literals;

struct Utf8Case {
  std::string name;
  std::string input;
  std::string output;
};

// The bytes C3 9A are the letter Ú. The label replaces the whole word and not just its digits: 3ão
// and ab1 both give this string alone. It has to stay above utf8_cases, whose initialisers build
// their outputs from it at start-up.
inline const std::string utf8_number = "N\xC3\x9AMERO";

// The cases, with the reasons the rules give.
inline const Utf8Case utf8_cases[] = {
    {"the example", "custa 5\xE2\x82\xAC ou 10\xC2\xAA vez, 3\xC3\xA3o\n",
     "custa " + utf8_number + "\xE2\x82\xAC ou " + utf8_number + " vez, " +
         utf8_number + "\n"},
    {"two-byte letters join", "a\xC3\xA7\xC3\xA3o 12\xC3\xA9 x\n",
     "a\xC3\xA7\xC3\xA3o " + utf8_number + " x\n"},
    {"a character above U+00FF ends a word",
     "ab1\xC4\x80"
     "cd\n",
     utf8_number + "\xC4\x80"
                   "cd\n"},
    {"a sign between digits",
     "1\xE2\x80\x93"
     "2\n",
     utf8_number + "\xE2\x80\x93" + utf8_number + "\n"},
    {"a byte-order mark is a separator", "\xEF\xBB\xBFwww.x\n",
     "\xEF\xBB\xBF"
     "SITE\n"},
    {"a stray continuation byte",
     "a\x80"
     "1\n",
     "a\x80" + utf8_number + "\n"},
    {"a lead byte without its continuation",
     "\xC3"
     "1\n",
     "\xC3" + utf8_number + "\n"},
    {"a truncated three-byte sequence",
     "5\xE2\x82"
     "x\n",
     utf8_number + "\xE2\x82"
                   "x\n"},
    {"an overlong encoding",
     "\xC0\xAF"
     "1\n",
     "\xC0\xAF" + utf8_number + "\n"},
    {"an encoded surrogate",
     "\xED\xA0\x80"
     "a1\n",
     "\xED\xA0\x80" + utf8_number + "\n"},
    {"bytes that never start a sequence",
     "\xF5\xFF"
     "a@b\n",
     "\xF5\xFF"
     "E-MAIL\n"},
    {"a Latin-1 symbol is a separator",
     "1\xC2\xBA"
     "2\n",
     utf8_number + "\xC2\xBA" + utf8_number + "\n"},
    {"ordinal and degree signs are letters",
     "n\xC2\xBA 5\xC2\xB0"
     "C\n",
     "n\xC2\xBA " + utf8_number + "\n"},
    {"the colon after a digit", "12:30 \xC3\xA0s\n",
     utf8_number + ":" + utf8_number + " \xC3\xA0s\n"},
    {"a full stop before the newline", "www.a\xC3\xA9.\n", "SITE.\n"},
    {"zero bytes are dropped before decoding",
     "\xC3\x00\xA9"
     "1\n"s,
     utf8_number + "\n"},
    {"a last line gets its newline", "\xE2\x82\xAC", "\xE2\x82\xAC\n"},
    {"the placeholder byte itself",
     "a\x01"
     "1\xE2\x82\xAC\x01\n",
     "a\x01" + utf8_number + "\xE2\x82\xAC\x01\n"},
    {"a word of letters beyond U+00FF",
     "\xC5\x82\xC3\xB3"
     "d\xC5\xBA\n",
     "\xC5\x82\xC3\xB3"
     "d\xC5\xBA\n"},
};

}  // namespace test_support
