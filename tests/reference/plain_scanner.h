// The word scanner and the word classes as the rules state them, one byte
// at a time, sharing nothing with the program's scanners but the letter
// set: the oracle that every scanner of the program is held to, so that a
// fault in one of them cannot also be in what checks it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rules/is_letter.h"

namespace uniform::plain {

// The text written in place of a word: a label, or the word itself (an
// empty view). Plain substring searches, in the order of the classes.
std::string_view label_of(std::string_view word);

// Whether the character at position i of a line joins the word. value(k)
// gives the character at position k as its Latin-1 byte 0..255, or -1 for
// one that no rule looks for (UTF-8 beyond Latin-1); the line ends with a
// separator. continues_line says that a character that is not a digit
// stands before position 0.
template <class Value>
bool joins(const Value& value, std::size_t i, bool continues_line) {
  const int c = value(i);
  if (c < 0) return false;
  if (is_letter(static_cast<char>(c)) != FALSE) return true;
  const auto digit = [](int b) { return b >= '0' && b <= '9'; };
  switch (c) {
    case '/':
    case '@':
      return true;
    case ':':  // looks at the byte before it: not a digit, not the start
      return i == 0 ? continues_line : !digit(value(i - 1));
    case ',':  // looks at the byte after it: not a space
      return value(i + 1) != ' ';
    case '.':  // looks at the byte after it: not the line's newline
      return value(i + 1) != '\n';
    default:
      return false;
  }
}

// Appends the output of one Latin-1 line: sent holds no zero byte and ends
// with a separator (its newline, or the byte a piece is cut after).
void scan_line(std::string_view sent, bool continues_line, std::string& out);

// The output of a piece of Latin-1 text: each of its lines, zero bytes
// dropped, through scan_line.
std::string normalise_piece(std::string_view piece, bool continues_line);

}  // namespace uniform::plain
