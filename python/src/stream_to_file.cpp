// The output and the gzip file over it are context managers, used as
// Python's with statement uses them: a failure reaches each one's
// __exit__ as the Python exception it is, the one being handled, so that
// an exception raised there has it as its __context__.
#include "stream_to_file.h"

#include "output_file.h"
#include "stream.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace uniform::python {

namespace {

// The thread's exception being handled, set to failure for the scope.
class Handling {
 public:
  explicit Handling(const py::error_already_set& failure) {
    PyErr_GetExcInfo(&type_, &value_, &traceback_);
    PyErr_SetExcInfo(failure.type().inc_ref().ptr(),
                     failure.value().inc_ref().ptr(),
                     failure.trace().inc_ref().ptr());
  }
  ~Handling() { PyErr_SetExcInfo(type_, value_, traceback_); }
  Handling(const Handling&) = delete;
  Handling& operator=(const Handling&) = delete;

 private:
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* traceback_ = nullptr;
};

// `with manager as entered: return body(entered)`, for managers that
// never suppress an exception (the output and gzip.GzipFile).
template <class Body>
std::uint64_t with(const py::object& manager, const Body& body) {
  const py::object type = py::type::of(manager);
  const py::object exit = type.attr("__exit__");
  const py::object entered = type.attr("__enter__")(manager);
  std::uint64_t result = 0;
  try {
    result = body(entered);
  } catch (const py::error_already_set& failure) {
    const Handling handling(failure);
    const py::object traceback =
        failure.trace() ? failure.trace() : py::object(py::none());
    exit(manager, failure.type(), failure.value(), traceback);
    throw;
  }
  exit(manager, py::none(), py::none(), py::none());
  return result;
}

}  // namespace

std::uint64_t normalise_file_objects_to_path(
    const py::object& source, const py::object& path, const py::object& like,
    const py::object& compresslevel, const py::object& encoding,
    const py::object& threads, const py::object& progress) {
  // Called as Python calls it, so that its failures come back as the
  // Python exceptions they are.
  const py::cpp_function normalise_stream(&normalise_file_objects);
  const auto into = [&](const py::object& sink) {
    return normalise_stream(source, sink, encoding, threads, progress)
        .cast<std::uint64_t>();
  };
  return with(make_output(path, like), [&](const py::object& output) {
    if (compresslevel.is_none()) return into(output);
    const py::object gzip_file = py::module_::import("gzip").attr("GzipFile")(
        "fileobj"_a = output, "mode"_a = "wb", "filename"_a = "", "mtime"_a = 0,
        "compresslevel"_a = compresslevel);
    return with(gzip_file, into);
  });
}

}  // namespace uniform::python
