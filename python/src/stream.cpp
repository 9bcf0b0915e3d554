// The library reads on the calling thread and writes from its own: each
// callback takes the GIL for its Python call, and the first Python error
// stops the run and is raised once it has ended.
#include "stream.h"

#include <cstring>
#include <optional>

#include "call_options.h"

namespace py = pybind11;

namespace uniform::python {

namespace {

// A view of C++ memory for one Python call, released after it so that the
// callee cannot keep it past the memory's life.
class TemporaryView {
 public:
  TemporaryView(char* data, std::size_t n, int flags)
      : view_(py::reinterpret_steal<py::object>(
            PyMemoryView_FromMemory(data, static_cast<Py_ssize_t>(n), flags))) {
    if (!view_) throw py::error_already_set();
  }
  ~TemporaryView() {
    PyObject* done = PyObject_CallMethod(view_.ptr(), "release", nullptr);
    // A callee that kept an export of it: nothing more to do than let it go.
    if (done == nullptr) PyErr_Clear();
    Py_XDECREF(done);
  }
  const py::object& object() const { return view_; }

 private:
  py::object view_;
};

// How many bytes a read or write call says it took: an int, or None for
// "all of them" from a writer that returns nothing.
std::size_t count_of(const py::object& result, std::size_t all) {
  if (result.is_none()) return all;
  const auto n = result.cast<long long>();
  if (n < 0 || static_cast<unsigned long long>(n) > all) {
    throw py::value_error("a read or write returned a count out of range");
  }
  return static_cast<std::size_t>(n);
}

class PythonEnds {
 public:
  PythonEnds(const py::object& source, const py::object& sink)
      : source_(source), sink_(sink) {
    if (!py::hasattr(source, "read") && !py::hasattr(source, "readinto")) {
      throw py::type_error("source must be a binary file object (read)");
    }
    if (!py::hasattr(sink, "write")) {
      throw py::type_error("sink must be a binary file object (write)");
    }
    if (py::hasattr(source, "readinto")) readinto_ = source.attr("readinto");
    if (py::hasattr(source, "read")) read_ = source.attr("read");
    write_ = sink.attr("write");
  }

  long read(char* data, std::size_t n) {
    py::gil_scoped_acquire gil;
    try {
      if (readinto_) {
        TemporaryView view(data, n, PyBUF_WRITE);
        return static_cast<long>(count_of(readinto_(view.object()), n));
      }
      const py::object got = read_(n);
      const py::buffer_info info = got.cast<py::buffer>().request();
      const auto size = static_cast<std::size_t>(info.size * info.itemsize);
      if (size > n) throw py::value_error("read returned more than asked for");
      std::memcpy(data, info.ptr, size);
      return static_cast<long>(size);
    } catch (py::error_already_set& e) {
      keep(e);
    } catch (const std::exception& e) {
      keep_type_error(e);
    }
    return -1;
  }

  bool write(const char* data, std::size_t n) {
    py::gil_scoped_acquire gil;
    try {
      while (n != 0) {
        TemporaryView view(const_cast<char*>(data), n, PyBUF_READ);
        const std::size_t done = count_of(write_(view.object()), n);
        if (done == 0) throw py::value_error("write took no bytes");
        data += done;
        n -= done;
      }
      return true;
    } catch (py::error_already_set& e) {
      keep(e);
    } catch (const std::exception& e) {
      keep_type_error(e);
    }
    return false;
  }

  // Raises the first error of a callback, if there was one.
  void raise_kept() {
    if (!error_) return;
    PyErr_Clear();
    error_->restore();
    error_.reset();
    throw py::error_already_set();
  }

 private:
  // Writes run on the library's threads, whose Python thread states end
  // with the call: the error is kept here for the calling thread.
  void keep(const py::error_already_set& e) {
    if (!error_) error_ = e;
  }
  void keep_type_error(const std::exception& e) {
    PyErr_SetString(PyExc_TypeError, e.what());
    keep(py::error_already_set());
  }

  std::optional<py::error_already_set> error_;
  py::object source_, sink_;
  py::object readinto_, read_, write_;
};

}  // namespace

std::uint64_t normalise_stream(const py::object& source, const py::object& sink,
                               bool utf8, unsigned threads) {
  PythonEnds ends(source, sink);
  const Options options = call_options(utf8, threads);
  std::uint64_t lines = 0;
  try {
    run_released([&] {
      lines = uniform::normalise_stream(
          [&](char* data, std::size_t n) { return ends.read(data, n); },
          [&](const char* data, std::size_t n) { return ends.write(data, n); },
          options);
    });
  } catch (const py::error_already_set&) {
    ends.raise_kept();
    throw;
  }
  ends.raise_kept();
  return lines;
}

}  // namespace uniform::python
