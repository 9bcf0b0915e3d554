// The keyword arguments that every call shares, and how a call runs: the
// GIL released while C++ works, Ctrl-C asked for on the calling thread, and
// the library's failures raised as Python's own exceptions.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <string>

#include "uniform/normalise.h"

namespace uniform::python {

// encoding: None (default_utf8), or a name of Latin-1 or UTF-8 in any of
// Python's spellings; ValueError for any other, TypeError for a non-str.
bool is_utf8(const pybind11::handle& encoding, bool default_utf8 = false);

// threads: None (every core) or a positive int.
unsigned thread_count(const pybind11::handle& threads);

// Options whose cancel check runs Python's signal handlers: Ctrl-C stops
// the call with KeyboardInterrupt pending.
Options call_options(bool utf8, unsigned threads);

// Runs work with the GIL released. A cancel, a file's failure or a
// callback's Python exception comes out as the Python exception it is.
void run_released(const std::function<void()>& work);

// The Python exception for a failure of the library: OSError with errno,
// strerror and filename (a subclass such as FileNotFoundError where errno
// says so), ValueError when the output is the input.
[[noreturn]] void raise_file_error(const FileError& error);

}  // namespace uniform::python
