// The library reads and writes from its own threads as well as the calling
// one: each callback takes the GIL for its Python call (thread_end.h), and
// the first Python error stops the run and is raised once it has ended.
#include "stream.h"

#include <poll.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "arguments.h"
#include "byte_format.h"
#include "callback_errors.h"
#include "errors.h"
#include "progress.h"
#include "released_call.h"
#include "thread_end.h"

namespace py = pybind11;

namespace uniform::python {

namespace {

// What a read callback gives back besides a count.
constexpr long failed = -1;   // the error is kept
constexpr long no_data = -2;  // None: a non-blocking source has none now

// How long a wait for a non-blocking source goes before it looks for
// Ctrl-C and for the run's end.
constexpr int wait_slice_ms = 50;

// How many Nones in a row one read takes from a source whose descriptor
// says it is readable.
constexpr int most_nones = 1000;

// A view of C++ memory for one Python call, released after it so that the
// callee cannot keep it past the memory's life.
class TemporaryView {
 public:
  TemporaryView(char* data, std::size_t n, int flags)
      : view_(
            PyMemoryView_FromMemory(data, static_cast<Py_ssize_t>(n), flags)) {}
  ~TemporaryView() {
    if (!view_ || ended_here()) return;
    PyObject* done = PyObject_CallMethod(view_.get(), "release", nullptr);
    // A callee that kept an export of it: nothing more to do than let it go.
    if (done == nullptr) PyErr_Clear();
    Py_XDECREF(done);
  }
  PyObject* get() const { return view_.get(); }

 private:
  CallbackRef view_;
};

// A count that a call returned: an int from 0 to n. Sets TypeError or
// ValueError in the project's words otherwise, and returns -1.
long long count_of(PyObject* result, std::size_t n, const char* call) {
  if (!PyLong_Check(result)) {
    PyErr_Format(PyExc_TypeError, "%s returned %.100s, not an int or None",
                 call, Py_TYPE(result)->tp_name);
    return -1;
  }
  int overflow = 0;
  const long long count = PyLong_AsLongLongAndOverflow(result, &overflow);
  if (overflow != 0 || count < 0 ||
      static_cast<unsigned long long>(count) > n) {
    PyErr_Format(PyExc_ValueError, "%s returned %R for a buffer of %zu bytes",
                 call, result, n);
    return -1;
  }
  return count;
}

// The source's read or readinto and the sink's write, called from the
// library's threads.
class FileObjects {
 public:
  FileObjects(const py::object& source, const py::object& sink,
              CallbackErrors& errors)
      : errors_(errors) {
    // readinto saves a copy, but only where the source's own type has it:
    // a wrapper that counts its reads (tqdm's CallbackIOWrapper) lends
    // the rest of its file through __getattr__.
    if (py::hasattr(py::type::of(source), "readinto")) {
      readinto_ = source.attr("readinto");
    } else if (py::hasattr(source, "read")) {
      read_ = source.attr("read");
    } else if (py::hasattr(source, "readinto")) {
      readinto_ = source.attr("readinto");
    } else {
      throw py::type_error("source must be a binary file object (read)");
    }
    if (!py::hasattr(sink, "write")) {
      throw py::type_error("sink must be a binary file object (write)");
    }
    write_ = sink.attr("write");
    source_ = source;
  }

  long read(char* data, std::size_t n) {
    for (int nones = 0;; ++nones) {
      int fd = -1;
      {
        CallbackGil gil;
        if (!gil.held() || errors_.failed()) return failed;
        const long got = through_end([&] { return read_once(data, n); });
        if (got != no_data) return got;
        fd = through_end([&] { return source_fd(nones); });
        if (fd < 0) return failed;
      }
      if (!wait_readable(fd)) return failed;
    }
  }

  bool write(const char* data, std::size_t n) {
    CallbackGil gil;
    if (!gil.held() || errors_.failed()) return false;
    return through_end([&] { return write_all(data, n); });
  }

 private:
  // One call of readinto or read: the count, no_data for None, or failed.
  long read_once(char* data, std::size_t n) {
    if (readinto_) {
      TemporaryView view(data, n, PyBUF_WRITE);
      if (view.get() == nullptr) return keep();
      const CallbackRef result(
          PyObject_CallOneArg(readinto_.ptr(), view.get()));
      if (!result) return keep();
      if (result.get() == Py_None) return no_data;
      const long long got = count_of(result.get(), n, "readinto()");
      return got < 0 ? keep() : static_cast<long>(got);
    }
    const CallbackRef result(
        PyObject_CallFunction(read_.ptr(), "n", static_cast<Py_ssize_t>(n)));
    if (!result) return keep();
    if (result.get() == Py_None) return no_data;
    Py_buffer bytes;
    if (PyObject_GetBuffer(result.get(), &bytes, PyBUF_FORMAT) != 0) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError,
                   "read() returned %.100s, not a bytes-like object or None",
                   Py_TYPE(result.get())->tp_name);
      return keep();
    }
    const auto size = static_cast<std::size_t>(bytes.len);
    long got = static_cast<long>(size);
    if (!check_byte_buffer(bytes)) {
      got = keep();
    } else if (size > n) {
      PyErr_Format(PyExc_ValueError,
                   "read() returned %zu bytes when asked for %zu", size, n);
      got = keep();
    } else {
      std::memcpy(data, bytes.buf, size);
    }
    PyBuffer_Release(&bytes);
    return got;
  }

  bool write_all(const char* data, std::size_t n) {
    while (n != 0) {
      TemporaryView view(const_cast<char*>(data), n, PyBUF_READ);
      if (view.get() == nullptr) return fail();
      const CallbackRef result(PyObject_CallOneArg(write_.ptr(), view.get()));
      if (!result) return fail();
      // None: a writer that says nothing has taken it all.
      long long done = static_cast<long long>(n);
      if (result.get() != Py_None) {
        done = count_of(result.get(), n, "write()");
        if (done < 0) return fail();
      }
      if (done == 0) {
        errors_.keep(PyExc_ValueError, "write() took no bytes");
        return false;
      }
      data += done;
      n -= static_cast<std::size_t>(done);
    }
    return true;
  }

  // A read of None: the source's descriptor, to wait on, or failed with
  // BlockingIOError as io.BufferedReader raises it, when it has none.
  // A source that keeps saying None though its descriptor is ready to read
  // would be waited on for ever.
  int source_fd(int nones) {
    const CallbackRef fileno(
        PyObject_CallMethod(source_.ptr(), "fileno", nullptr));
    long fd = -1;
    if (fileno && PyLong_Check(fileno.get())) {
      fd = PyLong_AsLong(fileno.get());
    }
    PyErr_Clear();
    if (fd >= 0 && fd <= INT_MAX && nones < most_nones) {
      return static_cast<int>(fd);
    }
    const CallbackRef error(PyObject_CallFunction(
        PyExc_BlockingIOError, "is", EAGAIN,
        fd < 0 ? "the source has no data now and no fileno() to wait on"
               : "the source has no data though its fileno() is readable"));
    if (error) PyErr_SetObject(PyExc_BlockingIOError, error.get());
    keep();
    return -1;
  }

  // Waits until fd is readable (or at its end), without the GIL; false
  // once the run has failed, the interpreter is ending, or Ctrl-C came.
  bool wait_readable(int fd) {
    for (;;) {
      pollfd watched{fd, POLLIN, 0};
      const int ready = ::poll(&watched, 1, wait_slice_ms);
      const int error = errno;
      if (ready > 0) return true;
      if (errors_.failed()) return false;
      CallbackGil gil;
      if (!gil.held()) return false;
      if (ready < 0 && error != EINTR) {
        set_os_error(error);
        return fail();
      }
      // Python's handlers run on the main thread alone.
      if (through_end([] { return PyErr_CheckSignals(); }) != 0) return fail();
    }
  }

  // Keeps the error set on this thread; returns failed.
  long keep() {
    errors_.keep_current();
    return failed;
  }
  bool fail() {
    keep();
    return false;
  }

  CallbackErrors& errors_;
  py::object source_, readinto_, read_, write_;
};

}  // namespace

std::uint64_t normalise_file_objects(const py::object& source,
                                     const py::object& sink,
                                     const py::object& encoding,
                                     const py::object& threads,
                                     const py::object& progress) {
  Options options;
  options.threads = thread_count(threads);
  options.utf8 = is_utf8(encoding);
  CallbackErrors errors;
  FileObjects file_objects(source, sink, errors);
  cancel_on_signals(options, &errors);
  call_progress(options, errors, progress_callable(progress));
  std::uint64_t lines = 0;
  run_released(
      [&] {
        lines = uniform::normalise_stream(
            [&](char* data, std::size_t n) {
              return file_objects.read(data, n);
            },
            [&](const char* data, std::size_t n) {
              return file_objects.write(data, n);
            },
            options);
      },
      &errors, CallLength::long_from_start);
  return lines;
}

}  // namespace uniform::python
