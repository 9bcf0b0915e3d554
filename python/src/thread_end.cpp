#include "thread_end.h"

#include <chrono>
#include <thread>

namespace uniform::python {

namespace {

thread_local bool ended = false;
thread_local bool finalising_here = false;

}  // namespace

bool interpreter_ending() {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

void set_finalising_here(bool finalising) { finalising_here = finalising; }

bool may_call_python() { return finalising_here || !interpreter_ending(); }

void wait_for_exit() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

bool ended_here() { return ended; }

void mark_ended_here() { ended = true; }

CallbackGil::CallbackGil() {
  if (!may_call_python()) return;
  state_ = through_end([] { return PyGILState_Ensure(); });
  held_ = true;
}

CallbackGil::~CallbackGil() {
  if (held_ && !ended_here()) PyGILState_Release(state_);
}

}  // namespace uniform::python
