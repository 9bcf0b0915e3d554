#include "held_text.h"

#include <pybind11/pybind11.h>

#include <utility>

#include "byte_format.h"

namespace uniform::python {

namespace {

[[noreturn]] void raise_type_error(PyObject* text) {
  PyErr_Format(PyExc_TypeError,
               "expected str or a bytes-like object, not %.200s",
               Py_TYPE(text)->tp_name);
  throw pybind11::error_already_set();
}

}  // namespace

HeldText::HeldText(PyObject* text, bool bytes_utf8) {
  if (PyUnicode_Check(text)) {
    is_str_ = true;
    if (PyUnicode_KIND(text) == PyUnicode_1BYTE_KIND) {
      // Every character is below U+0100: the str holds its Latin-1 bytes.
      Py_INCREF(text);
      owner_ = text;
      bytes_ = {static_cast<const char*>(PyUnicode_DATA(text)),
                static_cast<std::size_t>(PyUnicode_GET_LENGTH(text))};
      return;
    }
    owner_ = PyUnicode_AsEncodedString(text, "utf-8", "surrogatepass");
    if (owner_ == nullptr) throw pybind11::error_already_set();
    utf8_ = true;
    bytes_ = {PyBytes_AS_STRING(owner_),
              static_cast<std::size_t>(PyBytes_GET_SIZE(owner_))};
    return;
  }
  if (!PyObject_CheckBuffer(text)) raise_type_error(text);
  utf8_ = bytes_utf8;
  take_buffer(text);
}

void HeldText::take_buffer(PyObject* text) {
  check_byte_format(text);
  if (PyObject_GetBuffer(text, &buffer_, PyBUF_SIMPLE) == 0) {
    has_buffer_ = true;
    bytes_ = {static_cast<const char*>(buffer_.buf),
              static_cast<std::size_t>(buffer_.len)};
    return;
  }
  // Strided or reversed (BufferError from a memoryview, ValueError from
  // NumPy): the bytes in their logical order, copied once.
  PyErr_Clear();
  owner_ = PyBytes_FromObject(text);
  if (owner_ == nullptr) throw pybind11::error_already_set();
  bytes_ = {PyBytes_AS_STRING(owner_),
            static_cast<std::size_t>(PyBytes_GET_SIZE(owner_))};
}

HeldText::~HeldText() {
  if (has_buffer_) PyBuffer_Release(&buffer_);
  Py_XDECREF(owner_);
}

HeldText::HeldText(HeldText&& other) noexcept
    : bytes_(other.bytes_),
      utf8_(other.utf8_),
      is_str_(other.is_str_),
      has_buffer_(std::exchange(other.has_buffer_, false)),
      buffer_(other.buffer_),
      owner_(std::exchange(other.owner_, nullptr)) {}

PyObject* make_result(std::string_view normalised, const HeldText& text) {
  const auto size = static_cast<Py_ssize_t>(normalised.size());
  if (!text.is_str()) return PyBytes_FromStringAndSize(normalised.data(), size);
  if (text.utf8()) {
    return PyUnicode_DecodeUTF8(normalised.data(), size, "surrogatepass");
  }
  return PyUnicode_DecodeLatin1(normalised.data(), size, nullptr);
}

}  // namespace uniform::python
