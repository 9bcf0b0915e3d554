#include "uniform/normalise.h"

#include <utility>

#include "io/byte_sink.h"
#include "io/byte_source.h"
#include "pieces/pipeline.h"

namespace uniform {

namespace {

constexpr std::size_t small_text = 4 * PipelineOptions::default_piece_size;

std::string normalise_text(std::string_view text, Encoding encoding,
                           std::uint64_t* sentences) {
  StringSource input(text);
  StringSink output;
  PipelineOptions options;
  options.encoding = encoding;
  // A text of a few pieces is done before threads would have started:
  // those run on the calling thread.
  if (text.size() <= small_text) options.threads = 1;
  // Memory can neither fail to give bytes nor refuse them, so the run
  // always completes; progress lines have no place here.
  normalise_stream(input, output, nullptr, options, sentences);
  return std::move(output.bytes);
}

}  // namespace

std::string normalise(std::string_view latin1_text, std::uint64_t* sentences) {
  return normalise_text(latin1_text, Encoding::latin1, sentences);
}

std::string normalise_utf8(std::string_view utf8_text,
                           std::uint64_t* sentences) {
  return normalise_text(utf8_text, Encoding::utf8, sentences);
}

}  // namespace uniform
