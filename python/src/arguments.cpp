#include "arguments.h"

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

std::string system_path(const py::handle& path) {
  PyObject* converted = nullptr;
  if (PyUnicode_FSConverter(path.ptr(), &converted) == 0) {
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::bytes>(converted).cast<std::string>();
}

bool is_utf8(const py::handle& encoding, bool default_utf8) {
  if (encoding.is_none()) return default_utf8;
  if (!PyUnicode_Check(encoding.ptr())) {
    throw py::type_error("encoding must be a str or None");
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(encoding.ptr(), &size);
  // A name that is not even UTF-8 (a lone surrogate) names no codec.
  if (utf8 == nullptr) PyErr_Clear();
  const std::string name =
      utf8 != nullptr ? folded({utf8, static_cast<std::size_t>(size)}) : "";
  if (name == "utf8") return true;
  for (const char* latin1 :
       {"latin1", "iso88591", "l1", "latin", "8859", "cp819", "iso8859"}) {
    if (name == latin1) return false;
  }
  PyErr_Format(PyExc_ValueError,
               "uniform reads and writes latin-1 or utf-8, not %R",
               encoding.ptr());
  throw py::error_already_set();
}

unsigned thread_count(const py::handle& threads) {
  if (threads.is_none()) return 0;
  if (!PyLong_Check(threads.ptr()) || PyBool_Check(threads.ptr())) {
    throw py::type_error("threads must be an int or None");
  }
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(threads.ptr(), &overflow);
  // More than a long long: more than the cap below.
  if (overflow > 0) return 1024;
  if (n < 1) throw py::value_error("threads must be at least 1");
  return n > 1024 ? 1024u : static_cast<unsigned>(n);
}

PyObject* progress_callable(const py::handle& progress) {
  if (progress.is_none()) return nullptr;
  if (!PyCallable_Check(progress.ptr())) {
    throw py::type_error("progress must be a callable or None");
  }
  return progress.ptr();
}

}  // namespace uniform::python
