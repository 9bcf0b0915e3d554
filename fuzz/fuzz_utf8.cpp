// Holds the UTF-8 path to the plain UTF-8 loop: every kernel on one piece
// in the calling thread, and the whole stream cut into small pieces, so
// that cuts, long words and letters split between reads are all reached.
// The first byte chooses the piece size of the stream. The kernels' own
// UTF-8 functions are run directly too, from a line's start and from
// inside one (against the translation through the reference kernel); they
// may decline only a piece that holds a zero byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/byte_sink.h"
#include "io/byte_source.h"
#include "kernels/kernel.h"
#include "kernels/utf8_pieces.h"
#include "pieces/pipeline.h"
#include "reference/utf8_loop.h"

namespace {

[[noreturn]] void differs(const char* what) {
  std::fprintf(stderr, "%s differs from the plain UTF-8 loop\n", what);
  std::abort();
}

[[noreturn]] void declined(const char* kernel) {
  std::fprintf(stderr, "%s declined a piece without a zero byte\n", kernel);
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
  uniform::normalise_stream(in, out, nullptr, options);
  if (out.bytes != want) differs("the stream");

  // One piece, as the reader would end it: with its line.
  std::string piece(text);
  piece.push_back('\n');
  const std::string want_piece = uniform::utf8_reference(piece);
  static uniform::Utf8Scratch scratch;
  for (const uniform::Kernel* kernel : uniform::available_kernels()) {
    uniform::PieceBuffer got;
    uniform::normalise_utf8_piece(*kernel, piece, false, got, scratch);
    if (std::string_view(got.data(), got.size()) != want_piece) {
      differs(kernel->name);
    }
  }

  uniform::PieceBuffer inside_line;
  uniform::normalise_utf8_piece(uniform::reference_kernel, piece, true,
                                inside_line, scratch);
  const bool zero_byte = piece.find('\0') != std::string::npos;
  for (const uniform::Kernel* kernel : uniform::available_kernels()) {
    if (kernel->normalise_utf8 == nullptr) continue;
    for (const bool continues_line : {false, true}) {
      const std::string_view want_here =
          continues_line
              ? std::string_view(inside_line.data(), inside_line.size())
              : std::string_view(want_piece);
      uniform::PieceBuffer got;
      if (!kernel->normalise_utf8(piece, continues_line, got)) {
        if (!zero_byte) declined(kernel->name);
        continue;
      }
      if (std::string_view(got.data(), got.size()) != want_here) {
        differs(kernel->name);
      }
    }
  }
  return 0;
}
