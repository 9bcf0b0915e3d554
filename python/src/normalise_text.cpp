#include "normalise_text.h"

#include "call_options.h"
#include "library/text_run.h"

namespace py = pybind11;

namespace uniform::python {

namespace {

// A bytes object grown or cut to size, its bytes kept: memory past what
// is written is never touched, and growing a large one moves no bytes on
// Linux, where realloc remaps the pages.
void resize(py::object& bytes, std::size_t size) {
  PyObject* p = bytes.release().ptr();
  if (_PyBytes_Resize(&p, static_cast<Py_ssize_t>(size)) != 0) {
    throw py::error_already_set();
  }
  bytes = py::reinterpret_steal<py::object>(p);
}

}  // namespace

// The result starts at about the text's size and grows only when a piece
// would not fit, so that the call needs about the text and its result.
py::object normalise_held_text(const HeldText& text, unsigned threads) {
  Options options = call_options(text.utf8(), threads);
  options.end_last_line = false;  // a text comes back as its lines were
  library::TextRun run(text.bytes(), options);
  std::size_t capacity = run.first_capacity();
  auto out = py::reinterpret_steal<py::object>(
      PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(capacity)));
  if (!out) throw py::error_already_set();
  for (;;) {
    bool done = false;
    char* const bytes = PyBytes_AS_STRING(out.ptr());
    run_released([&] { done = run.fill(bytes, capacity); });
    if (done) break;
    capacity = run.next_capacity(capacity);
    resize(out, capacity);
  }
  resize(out, run.written());
  if (!text.is_str()) return out;
  return py::reinterpret_steal<py::object>(
      make_result({PyBytes_AS_STRING(out.ptr()), run.written()}, text));
}

}  // namespace uniform::python
