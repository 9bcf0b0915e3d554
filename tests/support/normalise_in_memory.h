// Runs the reference sentence loop and the pipeline on bytes in memory.
#pragma once

#include <string>
#include <string_view>

#include "pieces/pipeline.h"
#include "reference/sentence_loop.h"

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

// A sink that cannot take bytes back, as a pipe: long words are then held
// until they are known not to need a label.
class AppendOnlySink final : public uniform::ByteSink {
 public:
  bool write(const char* data, std::size_t n) override {
    bytes.append(data, n);
    return true;
  }
  std::string bytes;
};

enum class Sink { cuts_back, append_only };

inline Normalised pipeline(std::string_view input,
                           const uniform::PipelineOptions& options,
                           Sink sink = Sink::cuts_back) {
  uniform::StringSource in(input);
  uniform::StringSink out;
  AppendOnlySink append_only;
  uniform::ByteSink& output = sink == Sink::cuts_back
                                  ? static_cast<uniform::ByteSink&>(out)
                                  : append_only;
  uniform::StringSink console;
  uniform::ByteWriter console_writer(console);
  uniform::run_pipeline(in, output, &console_writer, options);
  console_writer.flush();
  return {sink == Sink::cuts_back ? out.bytes : append_only.bytes,
          console.bytes};
}

}  // namespace test_support
