#include "rules/scan_sentence.h"

#include "rules/classify_word.h"
#include "rules/is_letter.h"

namespace uniform {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool joins_word(std::string_view sent, std::size_t i, bool continues_line) {
  const char c = sent[i];
  if (is_letter(c) != FALSE) return true;
  switch (c) {
    case '/':
    case '@':
      return true;
    case ':':
      // A colon after a digit separates "12:30"; one that opens a line too.
      if (i == 0) return continues_line;
      return !is_digit(sent[i - 1]);
    case ',':
      // Only a following space makes a comma a separator: "1,5" is one word.
      return sent[i + 1] != ' ';
    case '.':
      // Only the full stop that ends the line is left out of the word.
      return sent[i + 1] != '\n';
    default:
      return false;
  }
}

void scan_sentence(std::string_view sent, std::string& word, ByteWriter& out,
                   bool continues_line) {
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (joins_word(sent, i, continues_line)) {
      word.push_back(sent[i]);
      continue;
    }
    if (!word.empty()) {
      classify_word(word);
      out.write(word);
      word.clear();
    }
    out.put(sent[i]);
  }
}

}  // namespace uniform
