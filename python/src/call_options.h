// The keyword arguments that every call shares, and how a call runs: the
// GIL released while C++ works, Ctrl-C asked for on the calling thread, and
// the library's failures raised as Python's own exceptions.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <functional>
#include <string>

#include "uniform/normalise.h"

namespace uniform::python {

// encoding: None (default_utf8), or a name of Latin-1 or UTF-8 in any of
// Python's spellings; ValueError for any other, TypeError for a non-str.
bool is_utf8(const pybind11::handle& encoding, bool default_utf8 = false);

// threads: None (every core) or a positive int.
unsigned thread_count(const pybind11::handle& threads);

// The first Python exception of a call's callbacks, whichever thread
// raised it, kept for the calling thread; every method with the GIL held.
class CallErrors {
 public:
  CallErrors() = default;
  CallErrors(const CallErrors&) = delete;
  CallErrors& operator=(const CallErrors&) = delete;
  ~CallErrors();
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

// Options whose cancel check runs Python's signal handlers: Ctrl-C stops
// the call with KeyboardInterrupt pending. With errors, a callback's
// failure stops the call too, and progress (a Python callable, or None) is
// called with the input's bytes read so far after each read.
Options call_options(bool utf8, unsigned threads, CallErrors* errors = nullptr,
                     const pybind11::handle& progress = pybind11::none());

// Runs work with the GIL released. A callback's exception kept in errors,
// a cancel or a file's failure comes out as the Python exception it is. If
// the interpreter begins to exit meanwhile, the calling thread waits there
// for the process to end, as CPython would end it (thread_end.h). A call
// that waits on files and streams is a long one from its start: off the
// main thread it holds the process's signals at once, as its threads may
// wait in the system from the start rather than ask for them in 5 ms.
enum class CallLength { maybe_short, long_from_start };
void run_released(const std::function<void()>& work,
                  CallErrors* errors = nullptr,
                  CallLength length = CallLength::maybe_short);

// The Python exception for a failure of the library: OSError with errno,
// strerror and filename (a subclass such as FileNotFoundError where errno
// says so), ValueError when the output is the input.
[[noreturn]] void raise_file_error(const FileError& error);

}  // namespace uniform::python
