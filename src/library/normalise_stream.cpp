// The library's call over a caller's read and write callbacks.
#include "io/function_ends.h"
#include "library/run.h"
#include "uniform/normalise.h"

namespace uniform {

// Without a size to give, the run keeps the default hint of UINT64_MAX, so even a short text gets
// options.threads. Cancelled, thrown by library::run, passes straight through to the caller.
std::uint64_t normalise_stream(const ReadFunction& read,
                               const WriteFunction& write,
                               const Options& options) {
  FunctionSource input(read);
  FunctionSink output(write);
  std::uint64_t lines = 0;
  switch (library::run(input, output, options, &lines)) {
    case StreamEnd::read_failed:
      // The path stays empty, since a callback has no file to name.
      throw FileError(FileError::Step::read, input.error(), {});
    case StreamEnd::write_failed:
      throw FileError(FileError::Step::write, output.error(), {});
    case StreamEnd::complete:
      break;
  }
  return lines;
}

}  // namespace uniform
