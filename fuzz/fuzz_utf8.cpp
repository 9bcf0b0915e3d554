// Holds the UTF-8 path to the plain UTF-8 loop: every kernel on one piece
// in the calling thread, and the whole stream cut into small pieces, so
// that cuts, long words and letters split between reads are all reached.
// The first byte chooses the piece size of the stream. The pieces are
// checked as reference/piece_check.h says, from a line's start and from
// inside one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/byte_sink.h"
#include "io/byte_source.h"
#include "pieces/pipeline.h"
#include "reference/piece_check.h"
#include "reference/utf8_loop.h"

namespace {

[[noreturn]] void differs(const char* what) {
  std::fprintf(stderr, "%s differs from the plain UTF-8 loop\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece_size = 1 + data[0] % 64;
  const std::string_view text(reinterpret_cast<const char*>(data + 1),
                              size - 1);
  const std::string want = uniform::utf8_reference(text);

  uniform::StringSource in(text);
  uniform::StringSink out;
  uniform::PipelineOptions options;
  options.encoding = uniform::Encoding::utf8;
  options.piece_size = piece_size;
  options.threads = 1;
  uniform::run_pipeline(in, out, nullptr, options);
  if (out.bytes != want) differs("the stream");

  // One piece, as the reader would end it: with its line.
  std::string piece(text);
  piece.push_back('\n');
  for (const uniform::Kernel* kernel : uniform::available_kernels()) {
    for (const bool continues_line : {false, true}) {
      uniform::abort_on_mismatch(
          uniform::utf8_piece_mismatch(*kernel, piece, continues_line));
    }
  }
  return 0;
}
