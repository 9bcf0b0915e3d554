// The texts are taken a chunk at a time, a few thousand at most: with the
// GIL, a chunk's texts are held; without it, worker threads normalise the
// chunks in batches (library/text_batch.h), one for each encoding, while
// the calling thread takes the next chunks; with the GIL again, each
// chunk's results are made, in order, and its texts let go. So the GIL is
// held for a chunk's worth of work at a time, and the call's memory is
// its results and a few chunks, whatever the number of texts.
#include "many.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "arguments.h"
#include "held_text.h"
#include "library/text_batch.h"
#include "platform/cores.h"
#include "platform/threads.h"
#include "released_call.h"
#include "thread_end.h"

namespace py = pybind11;

namespace uniform::python {

namespace {

// A chunk ends at whichever comes first: enough texts that making their
// results takes about a millisecond, or enough bytes for a batch.
constexpr std::size_t chunk_texts = 4096;
constexpr std::size_t chunk_bytes = std::size_t{1} << 20;

// None, a float NaN or pandas.NA: a value that is missing, and comes back
// as it went in, as pandas' string methods give it back.
bool is_missing(PyObject* cell) {
  if (cell == Py_None) return true;
  if (PyFloat_Check(cell)) return std::isnan(PyFloat_AS_DOUBLE(cell));
  const char* const name = Py_TYPE(cell)->tp_name;
  if (std::strcmp(name, "NAType") != 0 &&
      std::strcmp(name, "pandas._libs.missing.NAType") != 0) {
    return false;
  }
  const auto module = py::reinterpret_steal<py::object>(PyObject_GetAttrString(
      reinterpret_cast<PyObject*>(Py_TYPE(cell)), "__module__"));
  if (!module) {
    PyErr_Clear();
    return false;
  }
  return PyUnicode_Check(module.ptr()) &&
         PyUnicode_CompareWithASCIIString(module.ptr(),
                                          "pandas._libs.missing") == 0;
}

[[noreturn]] void raise_wrong_cell(std::size_t index, PyObject* cell) {
  PyErr_Format(PyExc_TypeError,
               "normalise_many: item %zu is %.200s, not str, a bytes-like "
               "object or a missing value (None, NaN, pandas.NA)",
               index, Py_TYPE(cell)->tp_name);
  throw py::error_already_set();
}

struct Chunk {
  explicit Chunk(const Options& options)
      : latin1(options), utf8([&] {
          Options mine = options;
          mine.utf8 = true;
          return mine;
        }()) {}

  // Each cell in order: a text (missing null) or a missing value, which
  // the chunk holds a reference to.
  std::vector<PyObject*> missing;
  std::vector<HeldText> held;
  library::TextBatch latin1;
  library::TextBatch utf8;
  bool done = false;  // normalised, by a worker
  std::exception_ptr error;

  void clear() {
    for (PyObject* m : missing) Py_XDECREF(m);
    missing.clear();
    held.clear();
    latin1.clear();
    utf8.clear();
    done = false;
    error = nullptr;
  }
  ~Chunk() { clear(); }

  void normalise() {
    try {
      latin1.normalise();
      utf8.normalise();
    } catch (...) {
      error = std::current_exception();
    }
  }
};

// Threads that normalise the chunks handed to them, never touching Python.
class Workers {
 public:
  explicit Workers(unsigned count) : threads_(count) {
    for (platform::Thread& t : threads_) {
      if (t.start(run, this)) ++started_;
    }
  }
  ~Workers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    const ReleasedGil released;
    for (platform::Thread& t : threads_) t.join();
  }
  unsigned started() const { return started_; }

  void hand(Chunk& chunk) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(&chunk);
    }
    work_.notify_one();
  }

  // Waits, without the GIL, until chunk is normalised.
  void wait(Chunk& chunk) {
    const ReleasedGil released;
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return chunk.done; });
  }

 private:
  static void run(void* self) { static_cast<Workers*>(self)->serve(); }

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      Chunk& chunk = *queue_.front();
      queue_.pop_front();
      lock.unlock();
      chunk.normalise();
      lock.lock();
      chunk.done = true;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Chunk*> queue_;
  bool stopping_ = false;
  unsigned started_ = 0;
  std::vector<platform::Thread> threads_;
};

// Holds the next texts of it in chunk; false when it has none left.
bool take_chunk(const py::iterator& it, std::size_t& index, bool bytes_utf8,
                Chunk& chunk) {
  while (chunk.missing.size() < chunk_texts &&
         chunk.latin1.bytes() + chunk.utf8.bytes() < chunk_bytes) {
    PyObject* cell = PyIter_Next(it.ptr());
    if (cell == nullptr) {
      if (PyErr_Occurred()) throw py::error_already_set();
      return false;
    }
    const auto owned = py::reinterpret_steal<py::object>(cell);
    if (is_missing(cell)) {
      chunk.missing.push_back(owned.inc_ref().ptr());
    } else {
      if (!PyUnicode_Check(cell) && !PyObject_CheckBuffer(cell)) {
        raise_wrong_cell(index, cell);
      }
      chunk.missing.push_back(nullptr);
      chunk.held.emplace_back(cell, bytes_utf8);
      const HeldText& text = chunk.held.back();
      (text.utf8() ? chunk.utf8 : chunk.latin1).add(text.bytes());
    }
    ++index;
  }
  return true;
}

// Appends the chunk's results to results, in order, and lets its texts go.
void give_results(Chunk& chunk, py::list& results) {
  if (chunk.error) std::rethrow_exception(chunk.error);
  std::size_t held = 0;
  std::size_t in_batch[2] = {0, 0};
  for (PyObject* missing : chunk.missing) {
    if (missing != nullptr) {
      if (PyList_Append(results.ptr(), missing) != 0) {
        throw py::error_already_set();
      }
      continue;
    }
    const HeldText& text = chunk.held[held++];
    const library::TextBatch& batch = text.utf8() ? chunk.utf8 : chunk.latin1;
    const auto result = py::reinterpret_steal<py::object>(
        make_result(batch.result(in_batch[text.utf8()]++), text));
    if (!result || PyList_Append(results.ptr(), result.ptr()) != 0) {
      throw py::error_already_set();
    }
  }
  chunk.clear();
}

// Lets other Python threads run between chunks, and Ctrl-C stop the call.
// A release that takes the GIL back at once gives it to no one: a waiting
// thread asks for it only after a switch interval with no switch, and
// every such release counts as one. So at most every 5 ms (Python's own
// switch interval), the calling thread lets it go for long enough that a
// waiting thread, woken by the release, takes it.
class GilPauses {
 public:
  void between_chunks() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ >= std::chrono::milliseconds(5)) {
      const ReleasedGil released;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      last_ = std::chrono::steady_clock::now();
    }
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }

 private:
  std::chrono::steady_clock::time_point last_ =
      std::chrono::steady_clock::now();
};

}  // namespace

py::list normalise_many(const py::object& texts, const py::object& encoding,
                        const py::object& threads) {
  const unsigned workers_wanted = [&] {
    const unsigned cap = thread_count(threads);
    return cap != 0 ? cap : platform::available_cores();
  }();
  const bool bytes_utf8 = is_utf8(encoding);
  PyObject* const t = texts.ptr();
  if (PyUnicode_Check(t) || PyObject_CheckBuffer(t)) {
    throw py::type_error(
        "normalise_many takes an iterable of texts, not one text");
  }
  const py::iterator it = py::iter(texts);
  Options options;
  options.end_last_line = false;  // a text comes back as its lines were

  py::list results;
  GilPauses pauses;
  std::size_t index = 0;
  // The first chunk, taken before any thread starts: most calls need no
  // more.
  std::deque<std::unique_ptr<Chunk>> chunks;
  chunks.push_back(std::make_unique<Chunk>(options));
  bool more = take_chunk(it, index, bytes_utf8, *chunks.back());
  if (!more) {
    run_released([&] { chunks.back()->normalise(); });
    give_results(*chunks.back(), results);
    return results;
  }
  // Declared after the chunks, so that its threads end before they go.
  Workers workers(workers_wanted);
  if (workers.started() == 0) {
    // No thread to be had: each chunk on the calling thread.
    for (;;) {
      Chunk& chunk = *chunks.back();
      run_released([&] { chunk.normalise(); });
      give_results(chunk, results);
      if (!more) return results;
      pauses.between_chunks();
      more = take_chunk(it, index, bytes_utf8, chunk);
    }
  }
  // Two chunks for each worker: one it normalises, one that waits.
  const std::size_t most_chunks = 2 * std::size_t{workers.started()};
  std::size_t handed = 0;  // of chunks.front() on, those handed over
  for (;;) {
    workers.hand(*chunks[handed++]);
    pauses.between_chunks();
    if (more && chunks.size() == most_chunks) {
      // The oldest chunk's results make room for the next.
      workers.wait(*chunks.front());
      give_results(*chunks.front(), results);
      chunks.push_back(std::move(chunks.front()));
      chunks.pop_front();
      --handed;
      pauses.between_chunks();
    } else if (more) {
      chunks.push_back(std::make_unique<Chunk>(options));
    }
    if (!more) break;
    more = take_chunk(it, index, bytes_utf8, *chunks[handed]);
  }
  for (std::size_t i = 0; i < handed; ++i) {
    workers.wait(*chunks[i]);
    give_results(*chunks[i], results);
    if (i + 1 < handed) pauses.between_chunks();
  }
  return results;
}

}  // namespace uniform::python
