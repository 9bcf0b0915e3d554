#include "thread_end.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <thread>
#include <utility>

namespace uniform::python {

namespace {

thread_local bool ended = false;
thread_local bool finalising_here = false;

std::atomic<int> in_library{0};
std::atomic<bool> stopping{false};
std::atomic<unsigned long> stopper{0};
std::atomic<unsigned long> main_thread{0};

}  // namespace

bool interpreter_ending() {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

void stop_other_calls() {
  stopper.store(PyThread_get_thread_ident());
  stopping.store(true);
  if (in_library.load() == 0) return;
  Py_BEGIN_ALLOW_THREADS;
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (in_library.load() != 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Py_END_ALLOW_THREADS;
}

bool stopped_for(unsigned long caller) {
  return stopping.load() && caller != stopper.load();
}

void note_main_thread(unsigned long ident) { main_thread.store(ident); }

namespace {

thread_local LibraryWork* current_work = nullptr;

// A call this long is one a person may stop with Ctrl-C.
constexpr std::chrono::milliseconds long_call{5};

}  // namespace

LibraryWork::LibraryWork()
    : main_thread_(PyThread_get_thread_ident() == main_thread.load()),
      outer_(std::exchange(current_work, this)) {
  if (!main_thread_) start_ = std::chrono::steady_clock::now();
  ++in_library;
}

LibraryWork::~LibraryWork() {
  if (held_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  current_work = outer_;
  --in_library;
}

void LibraryWork::hold_signals_if_long() {
  if (held_ || main_thread_ ||
      std::chrono::steady_clock::now() - start_ < long_call) {
    return;
  }
  hold_signals();
}

void LibraryWork::hold_signals() {
  if (held_ || main_thread_) return;
  // As the library's own workers hold them (platform/posix_threads.cpp).
  sigset_t held;
  ::sigfillset(&held);
  for (int own : {SIGPIPE, SIGXFSZ, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
                  SIGSYS, SIGABRT}) {
    ::sigdelset(&held, own);
  }
  held_ = ::pthread_sigmask(SIG_BLOCK, &held, &old_) == 0;
}

void hold_signals_if_long() {
  if (current_work != nullptr) current_work->hold_signals_if_long();
}

void set_finalising_here(bool finalising) { finalising_here = finalising; }

bool may_call_python() { return finalising_here || !interpreter_ending(); }

void wait_for_exit() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

bool ended_here() { return ended; }

void mark_ended_here() { ended = true; }

ReleasedGil::~ReleasedGil() {
  if (!may_call_python()) wait_for_exit();
  try {
    PyEval_RestoreThread(saved_);
  } catch (...) {
    // A forced unwind: finalisation began since the look above.
    wait_for_exit();
  }
}

CallbackGil::CallbackGil() {
  if (!may_call_python()) return;
  state_ = through_end([] { return PyGILState_Ensure(); });
  held_ = true;
}

CallbackGil::~CallbackGil() {
  if (held_ && !ended_here()) PyGILState_Release(state_);
}

}  // namespace uniform::python
