// Normalises a whole input stream: pieces are cut by a reader, normalised
// on as many cores as keep the write busy, and written in order, reading,
// normalising and writing overlapping.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/byte_sink.h"
#include "io/byte_source.h"
#include "io/byte_writer.h"
#include "io/stream_end.h"
#include "kernels/kernel.h"
#include "rules/encoding.h"

namespace uniform {

struct PipelineOptions {
  static constexpr std::size_t default_piece_size = std::size_t{1} << 18;

  // Threads at most, the caller's among them; 0: one per core the process
  // may use.
  unsigned threads = 0;
  std::size_t piece_size = default_piece_size;
  const Kernel* kernel = nullptr;  // null: the best this processor has
  Encoding encoding = Encoding::latin1;
  // Each line written as soon as it has been read, for a caller that sends
  // a line and waits for it; best with one thread.
  bool line_buffered = false;
};

// Writes the normalised input to output and a "Sentence N" line per line to
// console (unless it is null), until the end or the first failure. When
// lines is not null, *lines is set to the number of lines read.
StreamEnd run_pipeline(ByteSource& input, ByteSink& output, ByteWriter* console,
                       const PipelineOptions& options = {},
                       std::uint64_t* lines = nullptr);

}  // namespace uniform
