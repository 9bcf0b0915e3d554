// Normalises a whole input stream: pieces are cut by a reader, normalised
// on all cores at once, and written in order, reading, normalising and
// writing overlapping.
#pragma once

#include <cstddef>

#include "io/byte_sink.h"
#include "io/byte_source.h"
#include "io/byte_writer.h"
#include "io/stream_end.h"
#include "kernels/kernel.h"

namespace uniform {

struct PipelineOptions {
  static constexpr std::size_t default_piece_size = std::size_t{1} << 18;

  unsigned threads = 0;  // workers; 0: one per core the process may use
  std::size_t piece_size = default_piece_size;
  const Kernel* kernel = nullptr;  // null: the best this processor has
};

// Writes the normalised input to output and a "Sentence N" line per line to
// console (unless it is null), until the end or the first failure.
StreamEnd normalise_stream(ByteSource& input, ByteSink& output,
                           ByteWriter* console,
                           const PipelineOptions& options = {});

}  // namespace uniform
