#include "normalise_text.h"

#include <algorithm>
#include <string_view>

#include "arguments.h"
#include "held_text.h"
#include "library/text_run.h"
#include "released_call.h"

namespace py = pybind11;

namespace uniform::python {

namespace {

// The object the result is written into, grown as the result grows: bytes,
// or for a str of Latin-1 characters a str of a byte a character, whose
// bytes the result's are. Memory past what is written is never touched,
// and growing a large one moves no bytes on Linux, where realloc remaps
// the pages.
class ResultObject {
 public:
  ResultObject(const HeldText& text, std::size_t capacity)
      : latin1_str_(text.is_str() && !text.utf8()) {
    const auto n = static_cast<Py_ssize_t>(capacity);
    object_ = py::reinterpret_steal<py::object>(
        latin1_str_ ? PyUnicode_New(n, 0xFF)
                    : PyBytes_FromStringAndSize(nullptr, n));
    if (!object_) throw py::error_already_set();
  }

  char* data() const {
    return latin1_str_ ? static_cast<char*>(PyUnicode_DATA(object_.ptr()))
                       : PyBytes_AS_STRING(object_.ptr());
  }

  void resize(std::size_t size) {
    PyObject* p = object_.release().ptr();
    const auto n = static_cast<Py_ssize_t>(size);
    if ((latin1_str_ ? PyUnicode_Resize(&p, n) : _PyBytes_Resize(&p, n)) != 0) {
      if (latin1_str_) Py_XDECREF(p);
      throw py::error_already_set();
    }
    object_ = py::reinterpret_steal<py::object>(p);
  }

  // The result of size bytes, as the text's type wants it.
  py::object finish(std::size_t size, const HeldText& text) {
    const std::string_view bytes(data(), size);
    // A str made for characters up to U+00FF that holds only ASCII ones
    // must be made again as the ASCII str Python expects.
    const bool remade =
        latin1_str_ && std::none_of(bytes.begin(), bytes.end(), [](char c) {
          return static_cast<unsigned char>(c) >= 0x80;
        });
    if (text.is_str() && (text.utf8() || remade)) {
      PyObject* const result = make_result(bytes, text);
      if (result == nullptr) throw py::error_already_set();
      return py::reinterpret_steal<py::object>(result);
    }
    resize(size);
    return std::move(object_);
  }

 private:
  bool latin1_str_;
  py::object object_;
};

// The result starts at about the text's size and grows only when a piece
// would not fit, so that the call needs about the text and its result.
py::object normalise_held_text(const HeldText& text, unsigned threads) {
  Options options;
  options.utf8 = text.utf8();
  options.threads = threads;
  options.end_last_line = false;  // a text comes back as its lines were
  cancel_on_signals(options);
  library::TextRun run(text.bytes(), options);
  std::size_t capacity = run.first_capacity();
  ResultObject out(text, capacity);
  for (;;) {
    bool done = false;
    char* const bytes = out.data();
    run_released([&] { done = run.fill(bytes, capacity); });
    if (done) break;
    capacity = run.next_capacity(capacity);
    out.resize(capacity);
  }
  return out.finish(run.written(), text);
}

}  // namespace

py::object normalise_text(const py::object& text, const py::object& encoding,
                          const py::object& threads) {
  const HeldText held(text.ptr(), is_utf8(encoding));
  return normalise_held_text(held, thread_count(threads));
}

}  // namespace uniform::python
