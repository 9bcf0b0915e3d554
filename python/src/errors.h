// The one place where the library's failures become Python's own
// exceptions: Cancelled is KeyboardInterrupt; a FileError is OSError with
// errno, strerror and filename (the subclass that errno names, such as
// FileNotFoundError), or ValueError when the output is the input; no
// memory is MemoryError. Every call's C++ exception that reaches Python
// goes through it.
#pragma once

#include <string_view>

namespace uniform::python {

// Registers the translator for this module's calls.
void register_error_translator();

// Sets OSError(code, strerror(code), path) as the pending Python error,
// EIO for a code of 0; no filename when path is empty. Returns false if
// the exception could not be made (another error is set then).
bool set_os_error(int code, std::string_view path = {});

}  // namespace uniform::python
