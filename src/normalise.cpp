#include "uniform/normalise.h"

#include <cstddef>
#include <utility>

#include "byte_sink.h"
#include "byte_source.h"
#include "byte_writer.h"
#include "sentence_loop.h"

namespace uniform {

namespace {

// The progress lines have no place in memory: only their count is kept.
class DiscardSink final : public ByteSink {
 public:
  bool write(const char*, std::size_t) override { return true; }
};

}  // namespace

std::string normalise(std::string_view latin1_text, std::uint64_t* sentences) {
  StringSource input(latin1_text);
  StringSink output;
  DiscardSink progress_sink;
  ByteWriter progress(progress_sink, 64);
  std::uint64_t counter = 0;
  // Memory can neither fail to give bytes nor refuse them, so the loop
  // always runs to completion.
  sentence_loop(input, output, progress, counter);
  if (sentences != nullptr) *sentences = counter;
  return std::move(output.bytes);
}

}  // namespace uniform
