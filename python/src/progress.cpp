#include "progress.h"

#include "thread_end.h"

namespace uniform::python {

void call_progress(Options& options, CallbackErrors& errors,
                   PyObject* callable) {
  if (callable == nullptr) return;
  options.progress = [&errors, callable](std::uint64_t done) {
    if (errors.failed()) return false;
    CallbackGil gil;
    if (!gil.held()) return false;
    return through_end([&] {
      const CallbackRef result(PyObject_CallFunction(
          callable, "K", static_cast<unsigned long long>(done)));
      if (result) return true;
      errors.keep_current();
      return false;
    });
  };
}

}  // namespace uniform::python
