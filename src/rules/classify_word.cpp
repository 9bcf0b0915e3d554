#include "rules/classify_word.h"

#include <algorithm>

#include "rules/rule_book.h"

namespace uniform {

std::optional<rules::Label> word_label(std::string_view word) {
  const bool site =
      std::any_of(rules::site_triggers.begin(), rules::site_triggers.end(),
                  [&](std::string_view t) {
                    return word.find(t) != std::string_view::npos;
                  });
  const bool at = word.find(rules::at_sign) != std::string_view::npos;
  const bool digit = std::any_of(word.begin(), word.end(), [](char c) {
    return rules::is_digit(static_cast<unsigned char>(c));
  });
  return rules::label_of(site, at, digit);
}

std::string_view label_for(std::string_view word) {
  const std::optional<rules::Label> label = word_label(word);
  return label ? rules::latin1_labels[*label] : std::string_view();
}

void classify_word(std::string& word) {
  const std::string_view label = label_for(word);
  if (!label.empty()) word.assign(label);
}

}  // namespace uniform
