// Word classes: which words are written as a label instead of themselves.
#pragma once

#include <string>
#include <string_view>

namespace uniform {

inline constexpr std::string_view site_label = "SITE";
inline constexpr std::string_view email_label = "E-MAIL";
// "NÚMERO" in ISO-8859-1: the Ú is the single byte 0xDA.
inline constexpr std::string_view number_label = "N\xDAMERO";
// The same in UTF-8, where the \xDA is the two bytes C3 9A.
inline constexpr std::string_view utf8_number_label = "N\xC3\x9AMERO";

// The text to write for a non-empty word: a label, or the word itself (an
// empty view). Searches are byte for byte and case-sensitive; the first class
// that matches wins: site, then e-mail, then number.
std::string_view label_for(std::string_view word);

// Replaces the content of word by its label when it has one.
void classify_word(std::string& word);

}  // namespace uniform
