// How the calls read their Python arguments: paths, the keyword options
// that the library's Options take (encoding, threads) and the progress
// callable. Each raises TypeError or ValueError in the project's words.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace uniform::python {

// A path as the system takes it: str, bytes or os.PathLike.
std::string system_path(const pybind11::handle& path);

// encoding: None (default_utf8), or a name of Latin-1 or UTF-8 in any of
// Python's spellings; ValueError for any other, TypeError for a non-str.
bool is_utf8(const pybind11::handle& encoding, bool default_utf8 = false);

// threads: None (every core: 0) or a positive int, capped at 1024.
unsigned thread_count(const pybind11::handle& threads);

// progress: None (null) or a callable, borrowed from the call's arguments.
PyObject* progress_callable(const pybind11::handle& progress);

}  // namespace uniform::python
