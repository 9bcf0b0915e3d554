#include "callback_errors.h"

#include <utility>

#include "thread_end.h"

namespace uniform::python {

CallbackErrors::~CallbackErrors() {
  if (ended_here()) return;
  Py_XDECREF(type_);
  Py_XDECREF(value_);
  Py_XDECREF(traceback_);
}

void CallbackErrors::keep_current() {
  if (failed_.load()) {
    PyErr_Clear();
    return;
  }
  PyErr_Fetch(&type_, &value_, &traceback_);
  failed_.store(true);
}

void CallbackErrors::keep(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  keep_current();
}

bool CallbackErrors::restore() {
  if (type_ == nullptr) return false;
  PyErr_Restore(std::exchange(type_, nullptr), std::exchange(value_, nullptr),
                std::exchange(traceback_, nullptr));
  return true;
}

}  // namespace uniform::python
