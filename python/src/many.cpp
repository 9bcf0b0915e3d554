// The texts of one encoding are joined into one, each ended by a newline,
// and normalised in one run of the library on every core: lines are
// normalised independently of each other, so the result of each text is
// its own lines of the whole, and it is cut out again by counting them.
#include "many.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "call_options.h"
#include "held_text.h"

namespace py = pybind11;

namespace uniform::python {

namespace {

// The texts of one encoding, joined.
struct Batch {
  bool utf8 = false;
  std::vector<std::size_t> members;  // indices into the texts
  std::string joined;
  std::unique_ptr<char[]> out;
  std::size_t out_size = 0;
  std::vector<std::size_t> ends;  // where each member's result ends in out
};

void join(Batch& batch, const std::vector<HeldText>& texts) {
  std::size_t size = 0;
  for (std::size_t i : batch.members) size += texts[i].bytes().size() + 1;
  batch.joined.reserve(size);
  for (std::size_t i : batch.members) {
    const std::string_view text = texts[i].bytes();
    batch.joined.append(text);
    if (!text.empty() && text.back() != '\n') batch.joined += '\n';
  }
}

// The end of each member's lines in the output: a text of k lines gives k
// lines, and the empty text none.
void cut(Batch& batch, const std::vector<HeldText>& texts) {
  const char* at = batch.out.get();
  const char* end = at + batch.out_size;
  batch.ends.reserve(batch.members.size());
  for (std::size_t i : batch.members) {
    const std::string_view text = texts[i].bytes();
    std::size_t lines =
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++lines;
    for (; lines != 0; --lines) {
      at = static_cast<const char*>(
          std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      ++at;
    }
    batch.ends.push_back(static_cast<std::size_t>(at - batch.out.get()));
  }
}

void normalise_batch(Batch& batch, const std::vector<HeldText>& texts,
                     const Options& options) {
  join(batch, texts);
  Options mine = options;
  mine.utf8 = batch.utf8;
  batch.out.reset(
      new char[normalised_capacity(batch.joined.size(), batch.utf8)]);
  batch.out_size = normalise_into(batch.joined, batch.out.get(), mine);
  std::string().swap(batch.joined);
  cut(batch, texts);
}

}  // namespace

py::list normalise_many(const py::handle& texts, bool bytes_utf8,
                        unsigned threads) {
  std::vector<HeldText> held;
  if (PySequence_Check(texts.ptr()) && !PyUnicode_Check(texts.ptr())) {
    const Py_ssize_t n = PySequence_Size(texts.ptr());
    if (n > 0) held.reserve(static_cast<std::size_t>(n));
    if (n < 0) PyErr_Clear();
  }
  if (PyUnicode_Check(texts.ptr()) || PyBytes_Check(texts.ptr())) {
    throw py::type_error(
        "normalise_many takes an iterable of texts, not one text");
  }
  for (py::handle text : py::iter(texts))
    held.emplace_back(text.ptr(), bytes_utf8);

  Batch batches[2];
  batches[1].utf8 = true;
  for (std::size_t i = 0; i < held.size(); ++i) {
    batches[held[i].utf8() ? 1 : 0].members.push_back(i);
  }
  const Options options = call_options(false, threads);
  run_released([&] {
    for (Batch& batch : batches) {
      if (!batch.members.empty()) normalise_batch(batch, held, options);
    }
  });

  py::list results(held.size());
  for (const Batch& batch : batches) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < batch.members.size(); ++k) {
      const HeldText& text = held[batch.members[k]];
      const std::size_t end = batch.ends[k];
      const std::string_view result(batch.out.get() + start,
                                    kept_length(text.bytes(), end - start));
      start = end;
      PyObject* made = make_result(result, text);
      if (made == nullptr) throw py::error_already_set();
      PyList_SET_ITEM(results.ptr(), static_cast<Py_ssize_t>(batch.members[k]),
                      made);
    }
  }
  return results;
}

}  // namespace uniform::python
