#include "library/text_batch.h"

#include <cstring>

#include "pieces/newline_count.h"

namespace uniform::library {

TextBatch::TextBatch(const Options& options, const Kernel* kernel)
    : utf8_(options.utf8),
      end_last_line_(options.end_last_line),
      kernel_(kernel != nullptr ? *kernel : best_kernel()) {}

void TextBatch::clear() {
  joined_.clear();
  out_.clear();
  texts_.clear();
}

void TextBatch::add(std::string_view text) {
  joined_.append(text.data(), text.size());
  const bool ended = !text.empty() && text.back() != '\n';
  if (ended) joined_.push_back('\n');
  texts_.push_back(
      {count_newlines(text.data(), text.size()) + (ended ? 1 : 0), ended});
}

void TextBatch::normalise() {
  out_.clear();
  if (joined_.size() == 0) {
    for (Text& text : texts_) text.end = 0;
    return;
  }
  const std::string_view piece(joined_.data(), joined_.size());
  if (utf8_) {
    normalise_utf8_piece(kernel_, piece, false, out_, scratch_);
  } else {
    normalise_piece(kernel_, piece, false, out_);
  }
  // Each text's result is its own lines: no label holds a newline.
  const char* at = out_.data();
  const char* const end = at + out_.size();
  for (Text& text : texts_) {
    for (std::size_t lines = text.lines; lines != 0; --lines) {
      at = static_cast<const char*>(
               std::memchr(at, '\n', static_cast<std::size_t>(end - at))) +
           1;
    }
    text.end = static_cast<std::size_t>(at - out_.data());
  }
}

std::string_view TextBatch::result(std::size_t i) const {
  const std::size_t begin = i == 0 ? 0 : texts_[i - 1].end;
  std::size_t end = texts_[i].end;
  // The newline the text was given, which the caller does not want.
  if (texts_[i].ended && !end_last_line_) --end;
  return {out_.data() + begin, end - begin};
}

}  // namespace uniform::library
