#include "rules/classify_word.h"

#include "rules/rule_book.h"

namespace uniform {

std::string_view label_for(std::string_view word) {
  for (const std::string_view trigger : rules::site_triggers) {
    if (word.find(trigger) != std::string_view::npos) return site_label;
  }
  if (word.find(rules::at_sign) != std::string_view::npos) return email_label;
  for (const char c : word) {
    if (rules::is_digit(static_cast<unsigned char>(c))) return number_label;
  }
  return {};
}

void classify_word(std::string& word) {
  const std::string_view label = label_for(word);
  if (!label.empty()) word.assign(label);
}

}  // namespace uniform
