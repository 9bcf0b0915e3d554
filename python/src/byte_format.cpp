#include "byte_format.h"

#include <pybind11/pybind11.h>

#include <cstring>

namespace uniform::python {

bool is_byte_format(const char* format) {
  if (format == nullptr) return true;
  if (std::strchr("@=<>!", *format) != nullptr && *format != '\0') ++format;
  return std::strcmp(format, "B") == 0 || std::strcmp(format, "b") == 0 ||
         std::strcmp(format, "c") == 0;
}

bool check_byte_buffer(const Py_buffer& buffer) {
  if (buffer.itemsize == 1 && is_byte_format(buffer.format)) return true;
  PyErr_Format(PyExc_TypeError,
               "a buffer of format '%s' is not text: uniform reads buffers "
               "of bytes (formats B, b and c)",
               buffer.format != nullptr ? buffer.format : "B");
  return false;
}

void check_byte_format(PyObject* object) {
  Py_buffer view;
  if (PyObject_GetBuffer(object, &view, PyBUF_RECORDS_RO) != 0) {
    // Refused for its own reason: the request for the bytes says why.
    PyErr_Clear();
    return;
  }
  const bool ok = check_byte_buffer(view);
  PyBuffer_Release(&view);
  if (!ok) throw pybind11::error_already_set();
}

}  // namespace uniform::python
