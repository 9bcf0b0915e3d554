#include "file.h"

#include <atomic>
#include <string>

#include "arguments.h"
#include "callback_errors.h"
#include "progress.h"
#include "released_call.h"
#include "uniform/normalise.h"

namespace py = pybind11;

namespace uniform::python {

namespace {

// The warning of `uniform` for a Latin-1 input that looks like UTF-8, as
// a UnicodeWarning, once, on the calling thread, for the caller's line.
void warn_utf8(const py::handle& path) {
  if (PyErr_WarnFormat(PyExc_UnicodeWarning, 1,
                       "%S looks like UTF-8 text; normalise_file reads "
                       "Latin-1 unless encoding=\"utf-8\"",
                       path.ptr()) != 0) {
    throw py::error_already_set();
  }
}

}  // namespace

std::uint64_t normalise_path(const py::object& path, const py::object& output,
                             const py::object& encoding,
                             const py::object& threads,
                             const py::object& progress) {
  const std::string input_path = system_path(path);
  const std::string output_path =
      output.is_none() ? std::string() : system_path(output);
  Options options;
  options.threads = thread_count(threads);
  options.utf8 = is_utf8(encoding);
  CallbackErrors errors;
  cancel_on_signals(options, &errors);
  call_progress(options, errors, progress_callable(progress));
  std::atomic<bool> looks_utf8{false};
  options.looks_utf8 = [&] { looks_utf8.store(true); };
  std::uint64_t lines = 0;
  run_released(
      [&] {
        lines = uniform::normalise_file(input_path, output_path, options);
      },
      &errors, CallLength::long_from_start);
  if (looks_utf8.load()) warn_utf8(path);
  return lines;
}

}  // namespace uniform::python
