/*
 * Splits a sentence into words and separators: joins_word judges each byte, looking at a neighbour
 * where a context rule asks for it, and scan_sentence gathers joining bytes until a separator
 * sends the classified word out.
 */
#include "rules/scan_sentence.h"

#include "rules/classify_word.h"
#include "rules/is_letter.h"
#include "rules/rule_book.h"

namespace uniform {

namespace {

// Whether the byte at position i of sent joins the current word: see
// scan_sentence.h for what sent holds.
bool joins_word(std::string_view sent, std::size_t i, bool continues_line) {
  const auto b = static_cast<unsigned char>(sent[i]);
  if (is_letter(sent[i]) != FALSE) return true;
  for (const char c : rules::always_joining) {
    if (b == static_cast<unsigned char>(c)) return true;
  }
  if (!rules::has_context_rule(b)) return false;
  const rules::ContextRule& rule = rules::context_rule(b);
  if (rule.at == rules::Looks::after) {
    // i + 1 stays in range: the last byte of sent needs no context and has returned above.
    return !rule.separated_by(static_cast<unsigned char>(sent[i + 1]));
  }
  // No byte precedes position 0 in sent, so continues_line decides: false separates, true joins.
  if (i == 0) return continues_line;
  return !rule.separated_by(static_cast<unsigned char>(sent[i - 1]));
}

}  // namespace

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
