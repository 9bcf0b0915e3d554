// The library's file call: the program's own input, safe output and
// pipeline, with failures thrown instead of printed.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "io/text_mode.h"
#include "library/errno_keeping_sink.h"
#include "library/run.h"
#include "platform/errors.h"
#include "platform/input.h"
#include "platform/output.h"
#include "platform/text_mode.h"
#include "uniform/normalise.h"

namespace uniform {

namespace {

int last_error() { return static_cast<int>(platform::last_error()); }

// The files as the platform's text streams show them, as the program reads
// and writes them.
StreamEnd run_file(ByteSource& input, ByteSink& output, const Options& options,
                   std::uint64_t& lines, std::uint64_t size_hint) {
  if constexpr (platform::text_mode) {
    TextModeSource text_input(input);
    TextModeSink text_output(output);
    return library::run(text_input, text_output, options, &lines, size_hint);
  } else {
    return library::run(input, output, options, &lines, size_hint);
  }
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

}  // namespace

std::uint64_t normalise_file(const std::string& input_path,
                             const std::string& output_path,
                             const Options& options) {
  using Step = FileError::Step;
  const auto input = platform::open_input(input_path.c_str());
  if (!input) throw FileError(Step::open_input, last_error(), input_path);

  const std::string out =
      output_path.empty() ? input_path + ".uniform" : output_path;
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
  if (stopped) throw Cancelled();
  if (!created.output)
    throw FileError(Step::create_output, create_error(out), out);

  if (options.cancelled) {
    input->on_signal(stop);
  }
  ErrnoKeepingSink sink(created.output->sink());
  std::uint64_t lines = 0;
  // A regular file's size is not known here; the pipeline sizes itself.
  switch (run_file(*input, sink, options, lines, UINT64_MAX)) {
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

}  // namespace uniform
