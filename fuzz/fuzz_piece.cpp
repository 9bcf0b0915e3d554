// Holds every kernel to the plain scanner on one piece, in the calling
// thread: no pipeline, no threads, so that a long run reaches many millions
// of inputs. The first byte chooses whether the piece continues a line; a
// newline is added at the end, as every piece ends with a separator.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kernels/kernel.h"
#include "pieces/piece_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 1) return 0;
  const bool continues_line = (data[0] & 1) != 0;
  std::string piece(reinterpret_cast<const char*>(data + 1), size - 1);
  piece.push_back('\n');
  uniform::PieceBuffer want;
  uniform::normalise_piece(uniform::reference_kernel, piece, continues_line,
                           want);
  // The reader's count, which the progress lines go by.
  const std::size_t lines = uniform::count_newlines(piece.data(), piece.size());
  for (const uniform::Kernel* kernel : uniform::available_kernels()) {
    if (kernel == &uniform::reference_kernel) continue;
    uniform::PieceBuffer got;
    uniform::normalise_piece(*kernel, piece, continues_line, got);
    if (uniform::count_newlines(got.data(), got.size()) != lines ||
        std::string_view(got.data(), got.size()) !=
            std::string_view(want.data(), want.size())) {
      std::fprintf(stderr, "kernel %s differs from the reference\n",
                   kernel->name);
      std::abort();
    }
  }
  return 0;
}
