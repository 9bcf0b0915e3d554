// The engine's outer loop: a whole input, sentence by sentence, normalised.
#pragma once

#include <cstdint>

#include "byte_sink.h"
#include "byte_source.h"
#include "byte_writer.h"

namespace uniform {

enum class LoopEnd { complete, read_failed, write_failed };

// Reads the input one sentence at a time, prints its number on console, and
// writes it normalised to output, until the end of the input or the first
// failure. counter is the number of sentences read; the caller starts it.
LoopEnd sentence_loop(ByteSource& input, ByteSink& output, ByteWriter& console,
                      std::uint64_t& counter);

}  // namespace uniform
