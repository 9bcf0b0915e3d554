// A text taken from a Python object, held for as long as C++ reads it
// without the GIL: a str's own Latin-1 characters, or its UTF-8 with
// surrogates passed through, or a bytes-like object's buffer, exported
// through the buffer protocol so that it can be neither resized nor freed
// meanwhile (a bytearray that is cleared raises BufferError instead).
#pragma once

#include <Python.h>

#include <string_view>

namespace uniform::python {

class HeldText {
 public:
  // Takes text: a str, or a bytes-like object read as Latin-1 or, with
  // bytes_utf8, UTF-8. Throws pybind11::error_already_set (TypeError for
  // any other object).
  HeldText(PyObject* text, bool bytes_utf8);
  ~HeldText();
  HeldText(HeldText&& other) noexcept;
  HeldText(const HeldText&) = delete;
  HeldText& operator=(const HeldText&) = delete;
  HeldText& operator=(HeldText&&) = delete;

  std::string_view bytes() const { return bytes_; }
  bool utf8() const { return utf8_; }
  // Whether the result is to be a str rather than bytes.
  bool is_str() const { return is_str_; }

 private:
  void take_buffer(PyObject* text);

  std::string_view bytes_;
  bool utf8_ = false;
  bool is_str_ = false;
  bool has_buffer_ = false;
  Py_buffer buffer_{};
  PyObject* owner_ = nullptr;  // a reference that keeps bytes_ alive
};

// The result of a text as its type wants it: a str from Latin-1 or UTF-8
// (surrogates passed through), or bytes. A new reference; null with a
// Python error set on failure.
PyObject* make_result(std::string_view normalised, const HeldText& text);

}  // namespace uniform::python
