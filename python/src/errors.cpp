#include "errors.h"

#include <pybind11/pybind11.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "uniform/normalise.h"

namespace py = pybind11;

namespace uniform::python {

namespace {

void set_file_error(const FileError& error) {
  // A signal that interrupted a call the library could not stop (an open
  // that waits for a FIFO's writer) is raised as its handler says.
  if (PyErr_CheckSignals() != 0) return;
  if (error.step() == FileError::Step::same_file) {
    const std::string message =
        "the output " + error.path() + " is the input file";
    PyErr_SetString(PyExc_ValueError, message.c_str());
    return;
  }
  set_os_error(error.code().value(), error.path());
}

// Leaves any other exception to pybind11's own translators.
void translate(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const Cancelled&) {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
  } catch (const FileError& e) {
    set_file_error(e);
  } catch (const std::length_error&) {
    // A size past what memory can hold.
    PyErr_SetString(PyExc_MemoryError, std::bad_alloc().what());
  } catch (const std::bad_alloc& e) {
    PyErr_SetString(PyExc_MemoryError, e.what());
  }
}

}  // namespace

void register_error_translator() {
  py::register_local_exception_translator(translate);
}

bool set_os_error(int code, std::string_view path) {
  if (code == 0) code = EIO;
  py::object filename = py::none();
  if (!path.empty()) {
    filename =
        py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
            path.data(), static_cast<Py_ssize_t>(path.size())));
    if (!filename) return false;
  }
  // OSError's constructor picks the subclass that the code names.
  PyObject* const exception = PyObject_CallFunction(
      PyExc_OSError, "isO", code, std::strerror(code), filename.ptr());
  if (exception == nullptr) return false;
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception);
  Py_DECREF(exception);
  return true;
}

}  // namespace uniform::python
