#include "call_options.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "thread_end.h"

namespace py = pybind11;

namespace uniform::python {

namespace {

// Lower case without '-', '_' and spaces: "Latin-1", "latin_1" and
// "ISO-8859-1" all read the same.
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

}  // namespace

bool is_utf8(const py::handle& encoding, bool default_utf8) {
  if (encoding.is_none()) return default_utf8;
  if (!PyUnicode_Check(encoding.ptr())) {
    throw py::type_error("encoding must be a str or None");
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(encoding.ptr(), &size);
  // A name that is not even UTF-8 (a lone surrogate) names no codec.
  if (utf8 == nullptr) PyErr_Clear();
  const std::string name =
      utf8 != nullptr ? folded({utf8, static_cast<std::size_t>(size)}) : "";
  if (name == "utf8") return true;
  for (const char* latin1 :
       {"latin1", "iso88591", "l1", "latin", "8859", "cp819", "iso8859"}) {
    if (name == latin1) return false;
  }
  PyErr_Format(PyExc_ValueError,
               "uniform reads and writes latin-1 or utf-8, not %R",
               encoding.ptr());
  throw py::error_already_set();
}

unsigned thread_count(const py::handle& threads) {
  if (threads.is_none()) return 0;
  if (!PyLong_Check(threads.ptr()) || PyBool_Check(threads.ptr())) {
    throw py::type_error("threads must be an int or None");
  }
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(threads.ptr(), &overflow);
  // More than a long long: more than the cap below.
  if (overflow > 0) return 1024;
  if (n < 1) throw py::value_error("threads must be at least 1");
  return n > 1024 ? 1024u : static_cast<unsigned>(n);
}

CallErrors::~CallErrors() {
  if (ended_here()) return;
  Py_XDECREF(type_);
  Py_XDECREF(value_);
  Py_XDECREF(traceback_);
}

void CallErrors::keep_current() {
  if (failed_.load()) {
    PyErr_Clear();
    return;
  }
  PyErr_Fetch(&type_, &value_, &traceback_);
  failed_.store(true);
}

void CallErrors::keep(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  keep_current();
}

bool CallErrors::restore() {
  if (type_ == nullptr) return false;
  PyErr_Restore(std::exchange(type_, nullptr), std::exchange(value_, nullptr),
                std::exchange(traceback_, nullptr));
  return true;
}

namespace {

// Runs Python's signal handlers on the main thread; true when one raised,
// its exception kept in errors or, without errors, left pending.
bool signalled(CallErrors* errors, bool stopped) {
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

Options call_options(bool utf8, unsigned threads, CallErrors* errors,
                     const py::handle& progress) {
  Options options;
  options.utf8 = utf8;
  options.threads = threads;
  // The library asks every few milliseconds, and at once when a signal
  // interrupts a read, from any of its threads. Python's handlers run on
  // the main thread alone; elsewhere that part is a no-op. The exit stops
  // the calls made on other threads than the exiting one.
  options.cancelled = [errors, caller = PyThread_get_thread_ident()] {
    return signalled(errors, stopped_for(caller));
  };
  if (!progress.is_none()) {
    if (!PyCallable_Check(progress.ptr())) {
      throw py::type_error("progress must be a callable or None");
    }
    // Borrowed: the call's own argument, alive for as long as the call.
    options.progress = [errors, callable = progress.ptr()](std::uint64_t done) {
      if (errors != nullptr && errors->failed()) return false;
      CallbackGil gil;
      if (!gil.held()) return false;
      return through_end([&] {
        const Ref result(PyObject_CallFunction(
            callable, "K", static_cast<unsigned long long>(done)));
        if (result) return true;
        if (errors != nullptr) {
          errors->keep_current();
        } else {
          PyErr_Clear();
        }
        return false;
      });
    };
  }
  return options;
}

[[noreturn]] void raise_file_error(const FileError& error) {
  if (error.step() == FileError::Step::same_file) {
    throw py::value_error("the output " + error.path() + " is the input file");
  }
  const int code = error.code().value() != 0 ? error.code().value() : EIO;
  py::object filename = py::none();
  if (!error.path().empty()) {
    filename =
        py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
            error.path().data(), static_cast<Py_ssize_t>(error.path().size())));
    if (!filename) throw py::error_already_set();
  }
  PyObject* exception = PyObject_CallFunction(
      PyExc_OSError, "isO", code, std::strerror(code), filename.ptr());
  if (exception == nullptr) throw py::error_already_set();
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception);
  Py_DECREF(exception);
  throw py::error_already_set();
}

void run_released(const std::function<void()>& work, CallErrors* errors,
                  CallLength length) {
  // The interpreter ends no other thread while this one holds the GIL, so
  // a call that starts with it ending is the finalising thread's own.
  set_finalising_here(interpreter_ending());
  const unsigned long caller = PyThread_get_thread_ident();
  PyThreadState* const saved = PyEval_SaveThread();
  // The interpreter is exiting: it would end this thread at its next take
  // of the GIL.
  if (stopped_for(caller)) wait_for_exit();
  bool cancelled = false;
  std::optional<FileError> failed;
  std::exception_ptr thrown;
  {
    LibraryWork counted;
    if (length == CallLength::long_from_start) counted.hold_signals();
    try {
      work();
    } catch (const Cancelled&) {
      cancelled = true;
    } catch (const FileError& e) {
      failed = e;
    } catch (const std::length_error&) {
      thrown = std::make_exception_ptr(std::bad_alloc());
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
  if (cancelled) {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
  if (failed) {
    // A signal that interrupted a call the library could not stop (an open
    // that waits for a FIFO's writer) is raised as its handler says.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    raise_file_error(*failed);
  }
}

}  // namespace uniform::python
