// The extension module uniform._uniform: each call takes its arguments
// with the GIL held, normalises with it released, and makes its result
// with it held again.
#include <pybind11/pybind11.h>

#include "errors.h"
#include "file.h"
#include "many.h"
#include "normalise_text.h"
#include "output_file.h"
#include "program.h"
#include "stream.h"
#include "thread_end.h"

namespace py = pybind11;

PYBIND11_MODULE(_uniform, m) {
  using namespace uniform::python;
  m.doc() = "The C++ calls behind the uniform package.";
  m.attr("__version__") = UNIFORM_VERSION;
  register_error_translator();
  note_main_thread(py::module_::import("threading")
                       .attr("main_thread")()
                       .attr("ident")
                       .cast<unsigned long>());
  // Run at the interpreter's exit, before it ends any thread.
  m.def("stop_other_calls", &stop_other_calls);
  m.def("normalise", &normalise_text, py::arg("text"), py::kw_only(),
        py::arg("encoding") = py::none(), py::arg("threads") = py::none());
  m.def("normalise_many", &normalise_many, py::arg("texts"), py::kw_only(),
        py::arg("encoding") = py::none(), py::arg("threads") = py::none());
  m.def("normalise_file", &normalise_path, py::arg("path"),
        py::arg("output") = py::none(), py::kw_only(),
        py::arg("encoding") = "latin-1", py::arg("threads") = py::none(),
        py::arg("progress") = py::none());
  m.def("normalise_stream", &normalise_file_objects, py::arg("source"),
        py::arg("sink"), py::kw_only(), py::arg("encoding") = "latin-1",
        py::arg("threads") = py::none(), py::arg("progress") = py::none());
  m.def("uniformcat", &run_uniformcat, py::arg("usage_name"), py::arg("args"));
  add_output_class(m);
}
