// A text cut into pieces as the reader cuts them, each normalised by one
// kernel: what the kernel benchmarks time and count.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "kernels/kernel.h"
#include "pieces/piece_reader.h"
#include "pieces/pipeline.h"

namespace uniform::bench {

inline void normalise_all(const Kernel& kernel, const std::string& text,
                          PieceBuffer& out) {
  std::size_t pos = 0;
  const std::size_t piece = PipelineOptions::default_piece_size;
  while (pos < text.size()) {
    const bool continues_line = pos != 0 && text[pos - 1] != '\n';
    std::size_t n = std::min(piece, text.size() - pos);
    if (pos + n < text.size())
      n = find_cut(text.data() + pos, n, continues_line);
    out.clear();
    normalise_piece(kernel, {text.data() + pos, n}, continues_line, out);
    pos += n;
  }
}

}  // namespace uniform::bench
