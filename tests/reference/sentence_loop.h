// The plain sentence loop: one line at a time, one byte at a time. It is
// the reference that the pipeline's output is held to.
#pragma once

#include <charconv>
#include <cstdint>

#include "io/byte_sink.h"
#include "io/byte_source.h"
#include "io/byte_writer.h"
#include "io/stream_end.h"

namespace uniform {

// "Sentence %d\n", printed once for every line read, one line at a time.
inline void write_sentence_line(ByteWriter& console, std::uint64_t number) {
  char line[32] = "Sentence ";
  char* end = std::to_chars(line + 9, line + sizeof line - 1, number).ptr;
  *end++ = '\n';
  console.write(line, static_cast<std::size_t>(end - line));
}

// Reads input one sentence at a time, prints its number on console, and
// writes it normalised to output, until the end or the first failure.
StreamEnd sentence_loop(ByteSource& input, ByteSink& output,
                        ByteWriter& console);

}  // namespace uniform
