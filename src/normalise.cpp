#include "uniform/normalise.h"

#include <algorithm>
#include <utility>

#include "io/byte_sink.h"
#include "io/byte_source.h"
#include "pieces/pipeline.h"

namespace uniform {

namespace {

constexpr std::size_t small_text = 4 * PipelineOptions::default_piece_size;

}  // namespace

std::string normalise(std::string_view latin1_text, std::uint64_t* sentences) {
  StringSource input(latin1_text);
  StringSink output;
  // A text of a few pieces is done before threads would have started:
  // those run on the calling thread.
  PipelineOptions options;
  if (latin1_text.size() <= small_text) options.threads = 1;
  // Memory can neither fail to give bytes nor refuse them, so the run
  // always completes; progress lines have no place here.
  normalise_stream(input, output, nullptr, options);
  if (sentences != nullptr) {
    // Every sentence ends with one newline, and no label holds one.
    *sentences = static_cast<std::uint64_t>(
        std::count(output.bytes.begin(), output.bytes.end(), '\n'));
  }
  return std::move(output.bytes);
}

}  // namespace uniform
