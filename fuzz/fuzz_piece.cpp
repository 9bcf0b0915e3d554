// Holds every kernel to the plain scanner on one piece, in the calling
// thread: no pipeline, no threads, so that a long run reaches many millions
// of inputs. The first byte chooses whether the piece continues a line; a
// newline is added at the end, as every piece ends with a separator.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reference/piece_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 1) return 0;
  const bool continues_line = (data[0] & 1) != 0;
  std::string piece(reinterpret_cast<const char*>(data + 1), size - 1);
  piece.push_back('\n');
  for (const uniform::Kernel* kernel : uniform::available_kernels()) {
    uniform::abort_on_mismatch(
        uniform::latin1_piece_mismatch(*kernel, piece, continues_line));
  }
  return 0;
}
