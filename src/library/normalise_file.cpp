// The file run: the program's input, safe output and pipeline, with
// failures thrown instead of printed.
#include "library/normalise_file.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/text_mode.h"
#include "io/utf8_sniffer.h"
#include "library/errno_keeping_sink.h"
#include "library/run.h"
#include "platform/errors.h"
#include "platform/file_id.h"
#include "platform/input.h"
#include "platform/output.h"
#include "platform/text_mode.h"

namespace uniform {

namespace library {

namespace {

constexpr std::string_view output_suffix = ".uniform";

int last_error() { return static_cast<int>(platform::last_error()); }

// The pipeline over the input as the text stream reads it: a reported
// run judges there whether it is UTF-8 (a 0x1A ends what is read).
StreamEnd run_judged(ByteSource& input, ByteSink& output,
                     const Options& options, std::uint64_t& lines,
                     const FileReport* report) {
  // A regular file's size is not known here; the pipeline sizes itself.
  constexpr std::uint64_t size_hint = UINT64_MAX;
  if (!report) return run(input, output, options, &lines, size_hint);
  Utf8Sniffer sniffed(input, report->warnings, report->utf8_warning);
  return run(sniffed, output, options, &lines, size_hint, &report->progress);
}

// The files as the platform's text streams show them.
StreamEnd run_text(ByteSource& input, ByteSink& output, const Options& options,
                   std::uint64_t& lines, const FileReport* report) {
  if constexpr (platform::text_mode) {
    TextModeSource text_input(input);
    TextModeSink text_output(output);
    return run_judged(text_input, text_output, options, lines, report);
  } else {
    return run_judged(input, output, options, lines, report);
  }
}

// A reported run judges the input's signature as the file holds it. Both
// judges look at less than a piece, so a warning comes before the first
// progress line.
StreamEnd run_file(ByteSource& input, ByteSink& output, const Options& options,
                   std::uint64_t& lines, const FileReport* report) {
  if (!report) return run_text(input, output, options, lines, report);
  CompressionSniffer raw(input, [&](const Compression& format) {
    // One write of the whole line, as for the UTF-8 warning.
    const std::string line = report->compression_warning(format);
    static_cast<void>(report->warnings.write(line.data(), line.size()));
  });
  return run_text(raw, output, options, lines, report);
}

// Why the output could not be created: a folder in the way is refused
// before the system is asked anything, so errno does not say it.
int create_error(const std::string& out) {
  const int error = last_error();
  std::error_code ignored;
  if (std::filesystem::is_directory(
          std::filesystem::symlink_status(out, ignored))) {
    return EISDIR;
  }
  return error;
}

// A reported run that would write into its own standard output or
// standard error is refused before any work.
[[noreturn]] void refuse(FileError::Step step, const std::string& path,
                         platform::StandardStream stream,
                         const platform::FileId& id) {
  throw OnStandardStream(
      step, path, stream,
      platform::standard_stream_is(platform::other_than(stream), id));
}

}  // namespace

std::uint64_t normalise_file(const std::string& input_path,
                             const std::string& output_path,
                             const Options& options, const FileReport* report) {
  using Step = FileError::Step;
  const auto input = platform::open_input(input_path.c_str());
  if (!input) throw FileError(Step::open_input, last_error(), input_path);
  if (report) {
    // Its own lines would be read back, or written over what is read.
    if (const auto stream = platform::standard_stream_of(input->id())) {
      refuse(Step::open_input, input_path, *stream, input->id());
    }
  }

  const std::string out = output_path.empty()
                              ? std::string(input_path).append(output_suffix)
                              : output_path;
  // A signal that interrupts an open or a read waiting on a pipe or FIFO
  // asks at once.
  bool stopped = false;
  const auto stop = [&] { return stopped = options.cancelled(); };
  const platform::Created created = platform::create_output(
      out.c_str(), *input,
      options.cancelled ? std::function<bool()>(stop) : nullptr);
  if (created.status == platform::CreateStatus::is_input) {
    throw FileError(Step::same_file, 0, out);
  }
  if (report && created.status == platform::CreateStatus::is_standard_stream) {
    refuse(Step::create_output, out, created.stream, created.in_place);
  }
  if (stopped) throw Cancelled();
  if (!created.output)
    throw FileError(Step::create_output, create_error(out), out);

  if (options.cancelled) {
    input->on_signal(stop);
  }
  ErrnoKeepingSink sink(created.output->sink());
  std::uint64_t lines = 0;
  switch (run_file(*input, sink, options, lines, report)) {
    case StreamEnd::read_failed:
      if (stopped) throw Cancelled();
      throw FileError(Step::read, static_cast<int>(input->error()), input_path);
    case StreamEnd::write_failed:
      throw FileError(Step::write, sink.error(), out);
    case StreamEnd::complete:
      break;
  }
  if (!created.output->commit()) {
    throw FileError(Step::write, last_error(), out);
  }
  return lines;
}

}  // namespace library

std::uint64_t normalise_file(const std::string& input_path,
                             const std::string& output_path,
                             const Options& options) {
  return library::normalise_file(input_path, output_path, options, nullptr);
}

}  // namespace uniform
