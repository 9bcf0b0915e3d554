#include "rules/classify_word.h"

namespace uniform {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool has_digit(std::string_view word) {
  for (char c : word) {
    if (is_digit(c)) return true;
  }
  return false;
}

}  // namespace

std::string_view label_for(std::string_view word) {
  const auto npos = std::string_view::npos;
  if (word.find("www") != npos || word.find("ftp") != npos ||
      word.find("http") != npos) {
    return site_label;
  }
  if (word.find('@') != npos) return email_label;
  if (has_digit(word)) return number_label;
  return {};
}

void classify_word(std::string& word) {
  const std::string_view label = label_for(word);
  if (!label.empty()) word.assign(label);
}

}  // namespace uniform
