// What the library's calls share: Options turned into a pipeline run over
// any source and sink, stopped when the caller cancels.
#pragma once

#include <cstdint>

#include "io/byte_sink.h"
#include "io/byte_source.h"
#include "io/byte_writer.h"
#include "io/stream_end.h"
#include "pieces/pipeline.h"
#include "uniform/normalise.h"

namespace uniform::library {

// A text of at most this many bytes is done before threads would have
// started: it runs on the calling thread.
inline constexpr std::uint64_t single_thread_limit =
    4 * PipelineOptions::default_piece_size;

// The threads a run of size_hint bytes may use (PipelineOptions::threads).
unsigned threads_for(const Options& options, std::uint64_t size_hint);

// Runs the pipeline from input to output. Throws Cancelled once
// options.cancelled has said to stop; a read or write failure is returned.
// size_hint, when known, lets a small text run on the calling thread;
// console, when not null, takes a "Sentence N" line per line.
StreamEnd run(ByteSource& input, ByteSink& output, const Options& options,
              std::uint64_t* lines, std::uint64_t size_hint = UINT64_MAX,
              ByteWriter* console = nullptr);

}  // namespace uniform::library
