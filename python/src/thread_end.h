// Calls into Python from C++ threads that the interpreter may end. Once
// finalisation has begun, CPython ends any other thread that takes the GIL
// (pthread_exit: a forced unwind through every C++ frame above it). Such a
// thread must not swallow the unwind, meet a noexcept frame, or touch a
// Python object on the way, since it no longer holds the GIL. So the calls
// look first: a callback that finds the interpreter ending stops the run
// without taking the GIL, and the calling thread, once the library's frames
// have ended, waits for the process to exit rather than return to Python.
// Where finalisation begins between the look and the take, the unwind goes
// on, and the holders here let go of nothing.
//
// Before finalising, the interpreter runs its atexit functions, and the
// module's own stops the calls on other threads first (stop_other_calls):
// each stops at its next cancel check, its library frames end (a file call
// removes its new output, never leaving it half named), and its thread
// waits for the process to end; the exit waits up to a second for them.
#pragma once

#include <Python.h>
#include <signal.h>

#include <chrono>
#include <exception>
#include <utility>

namespace uniform::python {

// Whether the interpreter has begun to finalise.
bool interpreter_ending();

// Marks this thread as the one that finalises the interpreter, should it
// make a call then (from a __del__): its own callbacks may still call
// Python, and it returns to Python at the end.
void set_finalising_here(bool finalising);

// Whether this thread may take the GIL: no other thread is finalising.
bool may_call_python();

// The atexit function: stops the calls on other threads, and waits, with
// the GIL released, up to a second for them to leave the library.
void stop_other_calls();

// Whether the calls made on the thread caller (PyThread_get_thread_ident)
// are to stop: the interpreter exits from another.
bool stopped_for(unsigned long caller);

// Records the main thread (threading.main_thread().ident).
void note_main_thread(unsigned long ident);

// Around the library's work on the calling thread, without the GIL:
// counted for stop_other_calls. On a thread other than the main one, a
// call that goes on past a few milliseconds holds the signals sent to the
// process from then on (hold_signals_if_long, from its cancel checks), so
// that Ctrl-C reaches the main thread and wakes it wherever it waits (a
// join()); a short call costs no system call for it.
class LibraryWork {
 public:
  LibraryWork();
  ~LibraryWork();
  LibraryWork(const LibraryWork&) = delete;
  LibraryWork& operator=(const LibraryWork&) = delete;
  void hold_signals_if_long();
  // Off the main thread, holds them now, however long the call has run.
  void hold_signals();

 private:
  std::chrono::steady_clock::time_point start_;
  bool main_thread_ = false;
  bool held_ = false;
  sigset_t old_{};
  LibraryWork* outer_ = nullptr;
};

// The calling thread's LibraryWork::hold_signals_if_long, if this thread
// is in one; nothing on the library's own threads.
void hold_signals_if_long();

// Never returns: the thread sleeps until the process exits, as CPython
// would end it.
[[noreturn]] void wait_for_exit();

// Whether the interpreter has ended this thread inside a call of
// through_end: from then on it holds no GIL.
bool ended_here();
void mark_ended_here();

// Runs python, which calls into Python with the GIL held, noting when the
// interpreter ends this thread meanwhile; the unwind goes on.
template <class F>
decltype(auto) through_end(F&& python) {
  try {
    return std::forward<F>(python)();
  } catch (...) {
    // A forced unwind, unlike a C++ exception, has no exception_ptr.
    if (!std::current_exception()) mark_ended_here();
    throw;
  }
}

// The GIL for a callback on any thread, the library's own among them.
// held() is false, and nothing was taken, when the interpreter is ending.
class CallbackGil {
 public:
  CallbackGil();
  ~CallbackGil();
  CallbackGil(const CallbackGil&) = delete;
  CallbackGil& operator=(const CallbackGil&) = delete;
  bool held() const { return held_; }

 private:
  PyGILState_STATE state_{};
  bool held_ = false;
};

// The GIL let go for the scope, as pybind11::gil_scoped_release does, but
// taken back in a way the interpreter's exit cannot turn into an abort:
// once the interpreter is ending, or if it ends this thread in the take,
// the thread waits for the process to end instead (wait_for_exit).
class ReleasedGil {
 public:
  ReleasedGil() : saved_(PyEval_SaveThread()) {}
  ~ReleasedGil();
  ReleasedGil(const ReleasedGil&) = delete;
  ReleasedGil& operator=(const ReleasedGil&) = delete;

 private:
  PyThreadState* saved_;
};

// A reference owned for the length of a callback: let go of unless the
// interpreter has ended the thread.
class CallbackRef {
 public:
  explicit CallbackRef(PyObject* object = nullptr) : object_(object) {}
  ~CallbackRef() {
    if (!ended_here()) Py_XDECREF(object_);
  }
  CallbackRef(const CallbackRef&) = delete;
  CallbackRef& operator=(const CallbackRef&) = delete;
  PyObject* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  PyObject* object_;
};

}  // namespace uniform::python
