// Which buffers are read as raw bytes: those whose items are single bytes
// by the struct module's codes B (unsigned char), b (signed char) and c
// (char), with or without a byte-order mark, or that give no format. Any
// other (a NumPy object array's 'O', an array.array('i')) is refused:
// its raw memory is not text.
#pragma once

#include <Python.h>

namespace uniform::python {

// Whether format (a Py_buffer's, null for plain bytes) is one of them.
bool is_byte_format(const char* format);

// Sets TypeError naming the format and returns false when buffer is not
// one of them; true otherwise. The GIL held.
bool check_byte_buffer(const Py_buffer& buffer);

// The same for any object that exports a buffer: asks for its format
// (and strides, which any exporter gives) first. Throws
// pybind11::error_already_set.
void check_byte_format(PyObject* object);

}  // namespace uniform::python
