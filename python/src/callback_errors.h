// The first Python exception that a call's callbacks raise, whichever
// thread raised it, kept to be raised on the calling thread once the
// library's work has stopped.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <string>

namespace uniform::python {

// Every method with the GIL held, but failed().
class CallbackErrors {
 public:
  CallbackErrors() = default;
  CallbackErrors(const CallbackErrors&) = delete;
  CallbackErrors& operator=(const CallbackErrors&) = delete;
  ~CallbackErrors();
  // Takes the exception set on this thread; a later one is dropped.
  void keep_current();
  // Sets type(message) and keeps it.
  void keep(PyObject* type, const std::string& message);
  // Whether a callback has failed: the call stops. Any thread, no GIL.
  bool failed() const { return failed_.load(); }
  // Sets the kept exception again, if there is one; true if so.
  bool restore();

 private:
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* traceback_ = nullptr;
  std::atomic<bool> failed_{false};
};

}  // namespace uniform::python
