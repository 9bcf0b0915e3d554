// Each call takes the GIL's place with the object's own lock: the lock is
// taken only once the GIL is let go, so that a thread waiting for it never
// holds the GIL that the thread writing needs back.
#include "output_file.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "arguments.h"
#include "platform/errors.h"
#include "platform/input.h"
#include "platform/output.h"
#include "released_call.h"

namespace py = pybind11;

namespace uniform::python {

namespace {

using Step = FileError::Step;

int last_error() { return static_cast<int>(platform::last_error()); }

// The C-contiguous bytes of any buffer, held while they are written.
class HeldBuffer {
 public:
  explicit HeldBuffer(const py::handle& data) {
    if (PyObject_GetBuffer(data.ptr(), &view_, PyBUF_SIMPLE) != 0) {
      throw py::error_already_set();
    }
  }
  ~HeldBuffer() { PyBuffer_Release(&view_); }
  HeldBuffer(const HeldBuffer&) = delete;
  HeldBuffer& operator=(const HeldBuffer&) = delete;
  const char* data() const { return static_cast<const char*>(view_.buf); }
  std::size_t size() const { return static_cast<std::size_t>(view_.len); }

 private:
  Py_buffer view_{};
};

class Output {
 public:
  Output(const py::handle& path, const py::handle& like)
      : path_(system_path(path)) {
    std::optional<std::string> like_path;
    if (!like.is_none()) like_path = system_path(like);
    Options options;
    cancel_on_signals(options);
    bool stopped = false;
    run_released([&] {
      platform::OutputModel model;
      if (like_path) {
        const auto input = platform::open_input(like_path->c_str());
        if (!input) throw FileError(Step::open_input, last_error(), *like_path);
        model = platform::model_of(*input);
      }
      platform::Created created = platform::create_output(
          path_.c_str(), model, [&] { return stopped = options.cancelled(); });
      if (created.status == platform::CreateStatus::is_input) {
        throw FileError(Step::same_file, 0, path_);
      }
      if (stopped) throw Cancelled();
      if (!created.output) {
        throw FileError(Step::create_output, last_error(), path_);
      }
      output_ = std::move(created.output);
    });
  }

  std::size_t write(const py::handle& data) {
    const HeldBuffer bytes(data);
    locked([&] {
      if (!output_->sink().write(bytes.data(), bytes.size())) {
        throw FileError(Step::write, last_error(), path_);
      }
    });
    return bytes.size();
  }

  // On a failure the new file is gone and what was at the path is as it was.
  void commit() {
    locked([&] {
      const std::unique_ptr<platform::Output> done = std::move(output_);
      if (!done->commit()) throw FileError(Step::write, last_error(), path_);
    });
  }

  void discard() {
    run_released([&] {
      const std::lock_guard<std::mutex> lock(mutex_);
      output_.reset();
    });
  }

  bool closed() const { return !output_; }

 private:
  void locked(const std::function<void()>& work) {
    bool was_closed = false;
    run_released([&] {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!output_) {
        was_closed = true;
        return;
      }
      work();
    });
    if (was_closed) throw py::value_error("the output is closed");
  }

  std::string path_;
  std::mutex mutex_;
  std::unique_ptr<platform::Output> output_;
};

}  // namespace

py::object make_output(const py::handle& path, const py::handle& like) {
  return py::type::of<Output>()(path, like);
}

void add_output_class(py::module_& module) {
  py::class_<Output>(module, "Output")
      .def(py::init<const py::handle&, const py::handle&>(), py::arg("path"),
           py::arg("like") = py::none())
      .def("write", &Output::write, py::arg("data"))
      .def("commit", &Output::commit)
      .def("discard", &Output::discard)
      .def("flush", [](const Output&) {})
      .def("writable", [](const Output&) { return true; })
      .def_property_readonly("closed", &Output::closed)
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](Output& self, const py::handle& type,
                          const py::handle&, const py::handle&) {
        if (self.closed()) return false;
        if (type.is_none()) {
          self.commit();
        } else {
          self.discard();
        }
        return false;
      });
}

}  // namespace uniform::python
