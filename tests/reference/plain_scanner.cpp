#include "reference/plain_scanner.h"

#include <algorithm>

namespace uniform::plain {

std::string_view label_of(std::string_view word) {
  const auto has = [&](std::string_view what) {
    return word.find(what) != std::string_view::npos;
  };
  if (has("www") || has("ftp") || has("http")) return "SITE";
  if (has("@")) return "E-MAIL";
  for (const char c : word) {
    if (c >= '0' && c <= '9') return "N\xDAMERO";
  }
  return {};
}

void scan_line(std::string_view sent, bool continues_line, std::string& out) {
  const auto value = [&](std::size_t k) {
    return static_cast<int>(static_cast<unsigned char>(sent[k]));
  };
  std::string word;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (joins(value, i, continues_line)) {
      word.push_back(sent[i]);
      continue;
    }
    if (!word.empty()) {
      const std::string_view label = label_of(word);
      out.append(label.empty() ? std::string_view(word) : label);
      word.clear();
    }
    out.push_back(sent[i]);
  }
}

std::string normalise_piece(std::string_view piece, bool continues_line) {
  std::string out;
  while (!piece.empty()) {
    // Up to and with the next newline, or to the piece's end.
    const std::size_t end = std::min(piece.find('\n'), piece.size() - 1) + 1;
    std::string sent(piece.substr(0, end));
    std::erase(sent, '\0');
    if (!sent.empty()) scan_line(sent, continues_line, out);
    piece.remove_prefix(end);
    continues_line = false;
  }
  return out;
}

}  // namespace uniform::plain
