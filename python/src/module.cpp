// The extension module uniform._uniform: each call takes its arguments
// with the GIL held, normalises with it released, and makes its result
// with it held again.
#include <pybind11/pybind11.h>

#include <atomic>
#include <string>
#include <vector>

#include "call_options.h"
#include "held_text.h"
#include "many.h"
#include "normalise_text.h"
#include "output_file.h"
#include "platform/process.h"
#include "platform/standard_streams.h"
#include "stream.h"
#include "thread_end.h"
#include "uniform/normalise.h"
#include "uniformcat.h"

namespace py = pybind11;

namespace uniform::python {

namespace {

py::object normalise_text(const py::handle& text, const py::handle& encoding,
                          const py::handle& threads) {
  const HeldText held(text.ptr(), is_utf8(encoding));
  return normalise_held_text(held, thread_count(threads));
}

// A path as the system takes it: str, bytes or os.PathLike.
std::string system_path(const py::handle& path) {
  PyObject* converted = nullptr;
  if (PyUnicode_FSConverter(path.ptr(), &converted) == 0) {
    throw py::error_already_set();
  }
  const auto bytes = py::reinterpret_steal<py::bytes>(converted);
  return bytes.cast<std::string>();
}

// The warning of `uniform` for a Latin-1 input that looks like UTF-8, as
// a UnicodeWarning, once, on the calling thread.
void warn_utf8(const py::handle& path) {
  if (PyErr_WarnFormat(PyExc_UnicodeWarning, 2,
                       "%S looks like UTF-8 text; normalise_file reads "
                       "Latin-1 unless encoding=\"utf-8\"",
                       path.ptr()) != 0) {
    throw py::error_already_set();
  }
}

std::uint64_t normalise_file(const py::handle& path, const py::handle& output,
                             const py::handle& encoding,
                             const py::handle& threads,
                             const py::handle& progress) {
  const std::string input_path = system_path(path);
  const std::string output_path =
      output.is_none() ? std::string() : system_path(output);
  CallErrors errors;
  Options options =
      call_options(is_utf8(encoding), thread_count(threads), &errors, progress);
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

// python -m uniform: the program uniformcat itself, on this process's
// standard streams, with usage_name in its help.
int uniformcat(const std::string& usage_name, const py::list& args) {
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.emplace_back("uniformcat");
  for (const py::handle a : args) storage.push_back(system_path(a));
  std::vector<const char*> argv;
  for (const std::string& s : storage) argv.push_back(s.c_str());
  argv.push_back(nullptr);
  py::gil_scoped_release released;
  platform::prepare_process(platform::BrokenPipe::ends_run,
                            platform::ClosedStreams::fail);
  return uniform::uniformcat(static_cast<int>(storage.size()), argv.data(),
                             platform::standard_output(),
                             platform::standard_error(), usage_name);
}

}  // namespace

}  // namespace uniform::python

PYBIND11_MODULE(_uniform, m) {
  using namespace uniform::python;
  m.doc() = "The C++ calls behind the uniform package.";
  m.attr("__version__") = UNIFORM_VERSION;
  note_main_thread(py::module_::import("threading")
                       .attr("main_thread")()
                       .attr("ident")
                       .cast<unsigned long>());
  // Run at the interpreter's exit, before it ends any thread.
  m.def("stop_other_calls", &stop_other_calls);
  m.def("normalise", &normalise_text, py::arg("text"), py::kw_only(),
        py::arg("encoding") = py::none(), py::arg("threads") = py::none());
  m.def(
      "normalise_many",
      [](const py::handle& texts, const py::handle& encoding,
         const py::handle& threads) {
        return normalise_many(texts, is_utf8(encoding), thread_count(threads));
      },
      py::arg("texts"), py::kw_only(), py::arg("encoding") = py::none(),
      py::arg("threads") = py::none());
  m.def("normalise_file", &normalise_file, py::arg("path"),
        py::arg("output") = py::none(), py::kw_only(),
        py::arg("encoding") = "latin-1", py::arg("threads") = py::none(),
        py::arg("progress") = py::none());
  m.def(
      "normalise_stream",
      [](const py::object& source, const py::object& sink,
         const py::handle& encoding, const py::handle& threads,
         const py::handle& progress) {
        return normalise_stream(source, sink, is_utf8(encoding),
                                thread_count(threads), progress);
      },
      py::arg("source"), py::arg("sink"), py::kw_only(),
      py::arg("encoding") = "latin-1", py::arg("threads") = py::none(),
      py::arg("progress") = py::none());
  m.def("uniformcat", &uniformcat, py::arg("usage_name"), py::arg("args"));
  add_output_class(m);
}
