#include "released_call.h"

#include <exception>

#include "thread_end.h"

namespace py = pybind11;

namespace uniform::python {

namespace {

// Runs Python's signal handlers on the main thread; true when one raised,
// its exception kept in errors or, without errors, left pending.
bool signalled(CallbackErrors* errors, bool stopped) {
  if (stopped) return true;
  hold_signals_if_long();
  if (errors != nullptr && errors->failed()) return true;
  CallbackGil gil;
  if (!gil.held()) return true;
  return through_end([&] {
    if (PyErr_CheckSignals() == 0) return false;
    if (errors != nullptr) errors->keep_current();
    return true;
  });
}

}  // namespace

void cancel_on_signals(Options& options, CallbackErrors* errors) {
  // The library asks every few milliseconds, and at once when a signal
  // interrupts a read, from any of its threads. Python's handlers run on
  // the main thread alone; elsewhere that part is a no-op.
  options.cancelled = [errors, caller = PyThread_get_thread_ident()] {
    return signalled(errors, stopped_for(caller));
  };
}

void run_released(const std::function<void()>& work, CallbackErrors* errors,
                  CallLength length) {
  // The interpreter ends no other thread while this one holds the GIL, so
  // a call that starts with it ending is the finalising thread's own.
  set_finalising_here(interpreter_ending());
  const unsigned long caller = PyThread_get_thread_ident();
  PyThreadState* const saved = PyEval_SaveThread();
  // The interpreter is exiting: it would end this thread at its next take
  // of the GIL.
  if (stopped_for(caller)) wait_for_exit();
  std::exception_ptr thrown;
  {
    LibraryWork counted;
    if (length == CallLength::long_from_start) counted.hold_signals();
    try {
      work();
    } catch (...) {
      thrown = std::current_exception();
      // A forced unwind, which has no exception_ptr: the interpreter ended
      // this thread in a callback. The library's frames have ended; those
      // above hold Python objects and must not.
      if (!thrown) wait_for_exit();
    }
  }
  if (!may_call_python() || stopped_for(caller)) wait_for_exit();
  try {
    PyEval_RestoreThread(saved);
  } catch (...) {
    // Finalisation began since the look above: the same end.
    wait_for_exit();
  }
  // A callback's exception, or the one that Ctrl-C's handler raised.
  if (errors != nullptr && errors->restore()) throw py::error_already_set();
  if (PyErr_Occurred()) throw py::error_already_set();
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace uniform::python
