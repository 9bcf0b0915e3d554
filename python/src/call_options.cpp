#include "call_options.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace py = pybind11;

namespace uniform::python {

namespace {

// Lower case without '-', '_' and spaces: "Latin-1", "latin_1" and
// "ISO-8859-1" all read the same.
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

}  // namespace

bool is_utf8(const py::handle& encoding, bool default_utf8) {
  if (encoding.is_none()) return default_utf8;
  if (!PyUnicode_Check(encoding.ptr())) {
    throw py::type_error("encoding must be a str or None");
  }
  const std::string name = folded(encoding.cast<std::string>());
  if (name == "utf8") return true;
  for (const char* latin1 :
       {"latin1", "iso88591", "l1", "latin", "8859", "cp819", "iso8859"}) {
    if (name == latin1) return false;
  }
  throw py::value_error("uniform reads and writes latin-1 or utf-8, not " +
                        encoding.cast<std::string>());
}

unsigned thread_count(const py::handle& threads) {
  if (threads.is_none()) return 0;
  if (!PyLong_Check(threads.ptr()) || PyBool_Check(threads.ptr())) {
    throw py::type_error("threads must be an int or None");
  }
  const long long n = PyLong_AsLongLong(threads.ptr());
  if (n == -1 && PyErr_Occurred()) PyErr_Clear();
  if (n < 1) throw py::value_error("threads must be at least 1");
  return n > 1024 ? 1024u : static_cast<unsigned>(n);
}

Options call_options(bool utf8, unsigned threads) {
  Options options;
  options.utf8 = utf8;
  options.threads = threads;
  // The library asks every few milliseconds, and at once when a signal
  // interrupts a read.
  options.cancelled = [] {
    py::gil_scoped_acquire gil;
    // Python's handlers run only on the main thread; elsewhere this is
    // a no-op. A handler that raises leaves its exception pending.
    return PyErr_CheckSignals() != 0;
  };
  return options;
}

[[noreturn]] void raise_file_error(const FileError& error) {
  if (error.step() == FileError::Step::same_file) {
    throw py::value_error("the output " + error.path() + " is the input file");
  }
  const int code = error.code().value() != 0 ? error.code().value() : EIO;
  py::object filename = py::none();
  if (!error.path().empty()) {
    filename =
        py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
            error.path().data(), static_cast<Py_ssize_t>(error.path().size())));
    if (!filename) throw py::error_already_set();
  }
  PyObject* exception = PyObject_CallFunction(
      PyExc_OSError, "isO", code, std::strerror(code), filename.ptr());
  if (exception == nullptr) throw py::error_already_set();
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception);
  Py_DECREF(exception);
  throw py::error_already_set();
}

void run_released(const std::function<void()>& work) {
  bool cancelled = false;
  std::optional<FileError> failed;
  {
    py::gil_scoped_release released;
    try {
      work();
    } catch (const Cancelled&) {
      cancelled = true;
    } catch (const FileError& e) {
      failed = e;
    } catch (const std::length_error&) {
      throw std::bad_alloc();
    }
  }
  // A callback's exception, or the one that Ctrl-C's handler raised.
  if (PyErr_Occurred()) throw py::error_already_set();
  if (cancelled) {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
  if (failed) {
    // A signal that interrupted a call the library could not stop (an open
    // that waits for a FIFO's writer) is raised as its handler says.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    raise_file_error(*failed);
  }
}

}  // namespace uniform::python
