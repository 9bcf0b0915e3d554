// One run of a file, FILE in and its output beside it: the library's
// normalise_file, and the program uniform, which reports as it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "io/byte_sink.h"
#include "io/byte_writer.h"
#include "io/compression_sniffer.h"
#include "platform/standard_streams.h"
#include "uniform/normalise.h"

namespace uniform::library {

// What a run reports as it goes, besides its output: a "Sentence N" line
// per line to progress, and to warnings, whole and once, utf8_warning when
// the input looks like UTF-8 and compression_warning's line when it opens
// as compressed data. Such a run writes to the standard streams, so it
// refuses an input or output that is one of them (OnStandardStream).
struct FileReport {
  ByteWriter& progress;
  ByteSink& warnings;
  std::string utf8_warning;
  std::function<std::string(const Compression&)> compression_warning;
};

// A reported run's input (Step::open_input) or output (Step::create_output)
// that is standard output or standard error: stream, the first of them,
// and whether it is the other one too.
class OnStandardStream : public FileError {
 public:
  OnStandardStream(Step step, std::string path, platform::StandardStream stream,
                   bool other_too)
      : FileError(step, 0, std::move(path)),
        stream_(stream),
        other_too_(other_too) {}
  platform::StandardStream stream() const { return stream_; }
  bool other_too() const { return other_too_; }

 private:
  platform::StandardStream stream_;
  bool other_too_;
};

// normalise_file, reported on when report is not null. Throws FileError.
std::uint64_t normalise_file(const std::string& input_path,
                             const std::string& output_path,
                             const Options& options, const FileReport* report);

}  // namespace uniform::library
