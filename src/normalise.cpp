#include "uniform/normalise.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "io/byte_sink.h"
#include "io/byte_source.h"
#include "io/memory_sink.h"
#include "library/run.h"

namespace uniform {

namespace {

std::string normalise_text(std::string_view text, bool utf8,
                           std::uint64_t* sentences) {
  StringSource input(text);
  StringSink output;
  Options options;
  options.utf8 = utf8;
  // Memory can neither fail to give bytes nor refuse them, so the run
  // always completes.
  library::run(input, output, options, sentences, text.size());
  return std::move(output.bytes);
}

const char* step_text(FileError::Step step) {
  switch (step) {
    case FileError::Step::open_input:
      return "can not open file";
    case FileError::Step::create_output:
      return "can not create file";
    case FileError::Step::same_file:
      return "can not create file, it is the input file";
    case FileError::Step::read:
      return "can not read file";
    case FileError::Step::write:
      return "can not write file";
  }
  return "failed";
}

}  // namespace

std::string normalise(std::string_view latin1_text, std::uint64_t* sentences) {
  return normalise_text(latin1_text, false, sentences);
}

std::string normalise_utf8(std::string_view utf8_text,
                           std::uint64_t* sentences) {
  return normalise_text(utf8_text, true, sentences);
}

FileError::FileError(Step step, int error, std::string path)
    : std::system_error(error, std::generic_category(),
                        std::string(step_text(step)) + " " + path),
      step_(step),
      path_(std::move(path)) {}

std::size_t normalised_capacity(std::size_t text_size, bool utf8) {
  // A one-byte word and its one-byte separator become a label and the
  // separator: 7 bytes of 2 in Latin-1, 8 in UTF-8; a last word alone
  // becomes a label and the added newline.
  constexpr std::size_t slack = 8;
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  if (text_size > (most - slack) / 4) throw std::length_error("text size");
  if (utf8) return 4 * text_size + slack;
  return text_size / 2 * 7 + (text_size % 2) * 7 + slack;
}

std::size_t normalise_into(std::string_view text, char* out,
                           const Options& options, std::uint64_t* sentences) {
  StringSource input(text);
  MemorySink output(out, normalised_capacity(text.size(), options.utf8));
  if (library::run(input, output, options, sentences, text.size()) !=
      StreamEnd::complete) {
    throw std::logic_error("normalise_into: the output outgrew its bound");
  }
  return output.written();
}

}  // namespace uniform
