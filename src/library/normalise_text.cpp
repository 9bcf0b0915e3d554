// The library's calls on a text in memory.
#include <limits>
#include <stdexcept>
#include <string>

#include "library/text_run.h"
#include "rules/labels.h"
#include "uniform/normalise.h"

namespace uniform {

namespace {

std::string normalise_text(std::string_view text, bool utf8,
                           std::uint64_t* sentences) {
  Options options;
  options.utf8 = utf8;
  library::TextRun run(text, options);
  std::string out(run.first_capacity(), '\0');
  while (!run.fill(out.data(), out.size())) {
    out.resize(run.next_capacity(out.size()));
  }
  out.resize(run.written());
  if (sentences != nullptr) *sentences = run.lines();
  return out;
}

}  // namespace

std::string normalise(std::string_view latin1_text, std::uint64_t* sentences) {
  return normalise_text(latin1_text, false, sentences);
}

std::string normalise_utf8(std::string_view utf8_text,
                           std::uint64_t* sentences) {
  return normalise_text(utf8_text, true, sentences);
}

std::size_t normalised_capacity(std::size_t text_size, bool utf8) {
  // A one-byte word and its one-byte separator become a label and the
  // separator; the slack holds a last line's added newline.
  const rules::LabelSet& labels =
      rules::labels_in(utf8 ? Encoding::utf8 : Encoding::latin1);
  const std::size_t per_pair = labels.largest() + 1;
  constexpr std::size_t slack = 8;
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  const std::size_t pairs = text_size / 2 + text_size % 2;
  if (pairs > (most - slack) / per_pair) throw std::length_error("text size");
  return pairs * per_pair + slack;
}

std::size_t normalise_into(std::string_view text, char* out,
                           const Options& options, std::uint64_t* sentences) {
  library::TextRun run(text, options);
  if (!run.fill(out, normalised_capacity(text.size(), options.utf8))) {
    throw std::logic_error("normalise_into: the output outgrew its bound");
  }
  if (sentences != nullptr) *sentences = run.lines();
  return run.written();
}

}  // namespace uniform
