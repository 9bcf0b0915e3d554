// How a call runs the library: with the GIL released, the process's
// signals held off the main thread once the call is long, and the
// library's cancel checks running Python's signal handlers, so that Ctrl-C
// stops it. What fails comes out as a C++ exception for the error
// translator (errors.h), or as the Python exception a callback raised.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>

#include "callback_errors.h"
#include "uniform/normalise.h"

namespace uniform::python {

// Sets options' cancel check: it runs Python's signal handlers on the main
// thread, so that Ctrl-C stops the call, its KeyboardInterrupt kept in
// errors or, without errors, left pending; a callback's failure kept in
// errors stops the call too. The interpreter's exit stops the calls made
// on other threads than the exiting one.
void cancel_on_signals(Options& options, CallbackErrors* errors = nullptr);

// Runs work with the GIL released, then raises what stopped it: a
// callback's exception kept in errors, the one a signal handler raised,
// or the library's own exception, rethrown. If the interpreter begins to
// exit meanwhile, the calling thread waits there for the process to end,
// as CPython would end it (thread_end.h). A call that waits on files and
// streams is a long one from its start: off the main thread it holds the
// process's signals at once, as its threads may wait in the system from
// the start rather than ask for them in 5 ms.
enum class CallLength { maybe_short, long_from_start };
void run_released(const std::function<void()>& work,
                  CallbackErrors* errors = nullptr,
                  CallLength length = CallLength::maybe_short);

}  // namespace uniform::python
