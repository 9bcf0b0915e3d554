// Runs the reference sentence loop and the pipeline on bytes in memory.
#pragma once

#include <string>
#include <string_view>

#include "pipeline.h"
#include "sentence_loop.h"

namespace test_support {

struct Normalised {
  std::string output;   // the bytes of FILE.uniform
  std::string console;  // standard output
  bool operator==(const Normalised&) const = default;
};

inline Normalised reference(std::string_view input) {
  uniform::StringSource in(input);
  uniform::StringSink out;
  uniform::StringSink console;
  uniform::ByteWriter console_writer(console);
  uniform::sentence_loop(in, out, console_writer);
  console_writer.flush();
  return {out.bytes, console.bytes};
}

inline Normalised pipeline(std::string_view input,
                           const uniform::PipelineOptions& options) {
  uniform::StringSource in(input);
  uniform::StringSink out;
  uniform::StringSink console;
  uniform::ByteWriter console_writer(console);
  uniform::normalise_stream(in, out, &console_writer, options);
  console_writer.flush();
  return {out.bytes, console.bytes};
}

}  // namespace test_support
