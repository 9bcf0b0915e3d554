// The plain sentence loop: one line at a time, one byte at a time. It is
// the reference that the pipeline's output is held to.
#pragma once

#include "byte_sink.h"
#include "byte_source.h"
#include "byte_writer.h"
#include "stream_end.h"

namespace uniform {

// Reads input one sentence at a time, prints its number on console, and
// writes it normalised to output, until the end or the first failure.
StreamEnd sentence_loop(ByteSource& input, ByteSink& output,
                        ByteWriter& console);

}  // namespace uniform
