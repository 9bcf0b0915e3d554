// Word classes: which words are written as a label instead of themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rules/labels.h"

namespace uniform {

// The label that a non-empty word gets, if any. Searches are byte for byte
// and case-sensitive; the order of rules::Label says which class wins.
std::optional<rules::Label> word_label(std::string_view word);

// The text to write for a non-empty Latin-1 word: its label, or the word
// itself (an empty view).
std::string_view label_for(std::string_view word);

// Replaces the content of word by its label when it has one.
void classify_word(std::string& word);

}  // namespace uniform
