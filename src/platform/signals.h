// A program's handlers for the signals that end it, which leave no named
// temporary output behind (see named_temp.h).
#pragma once

namespace uniform::platform {

// For a program, called once at its start: on every signal whose default
// action ends the process (on Windows ^C, ^Break and the console closed),
// the named temporary output, if there is one, is removed, and the process
// then dies as it would have without a handler. Signals that the caller
// ignores stay ignored, and a handler already installed in the process (a
// sanitizer's) is kept. The library's own calls never install a handler:
// a program that links it keeps its signals as they are, and only loses
// the clean-up of a named temporary file on a signal.
void install_signal_handlers();

}  // namespace uniform::platform
