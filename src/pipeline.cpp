#include "pipeline.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "piece_reader.h"
#include "platform/cores.h"
#include "sentence_numbers.h"

namespace uniform {

namespace {

struct Slot {
  PieceBuffer in;
  PieceBuffer out;
  bool continues_line = false;
  std::uint64_t lines = 0;
  bool done = false;
};

// Writes one normalised piece and its progress lines; false when the output
// failed.
bool write_piece(const Slot& slot, ByteSink& output, ByteWriter* console,
                 SentenceNumbers& numbers) {
  if (slot.out.size() != 0 && !output.write(slot.out.data(), slot.out.size())) {
    return false;
  }
  if (console != nullptr && !console->failed()) {
    numbers.write(*console, slot.lines);
  }
  return true;
}

void normalise_slot(const Kernel& kernel, Slot& slot) {
  slot.out.clear();
  slot.lines = normalise_piece(kernel, {slot.in.data(), slot.in.size()},
                               slot.continues_line, slot.out);
}

StreamEnd run_in_one_thread(PieceReader& reader, ByteSink& output,
                            ByteWriter* console, const Kernel& kernel) {
  Slot slot;
  SentenceNumbers numbers;
  while (reader.next(slot.in, slot.continues_line)) {
    normalise_slot(kernel, slot);
    if (!write_piece(slot, output, console, numbers)) {
      return StreamEnd::write_failed;
    }
  }
  return reader.failed() ? StreamEnd::read_failed : StreamEnd::complete;
}

// The reader runs on the calling thread, the writer and the workers on
// threads of their own. Pieces are numbered; piece k lives in slot
// k % slots until it has been written.
class Pipeline {
 public:
  Pipeline(PieceReader& reader, ByteSink& output, ByteWriter* console,
           const Kernel& kernel, unsigned workers)
      : reader_(reader),
        output_(output),
        console_(console),
        kernel_(kernel),
        workers_(workers),
        slots_(2 * std::size_t{workers} + 2) {}

  StreamEnd run() {
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers_; ++i)
      threads.emplace_back([this] { work(); });
    threads.emplace_back([this] { write_all(); });
    read_all();
    for (std::thread& t : threads) t.join();
    if (write_failed_) return StreamEnd::write_failed;
    return reader_.failed() ? StreamEnd::read_failed : StreamEnd::complete;
  }

 private:
  Slot& slot(std::uint64_t k) { return slots_[k % slots_.size()]; }

  void read_all() {
    for (std::uint64_t k = 0;; ++k) {
      {
        std::unique_lock lock(mutex_);
        slot_free_.wait(lock, [&] {
          return write_failed_ || k - written_ < slots_.size();
        });
        if (write_failed_) break;
      }
      Slot& s = slot(k);
      if (!reader_.next(s.in, s.continues_line)) break;
      std::lock_guard lock(mutex_);
      s.done = false;
      read_ = k + 1;
      work_ready_.notify_one();
    }
    std::lock_guard lock(mutex_);
    reading_ = false;
    work_ready_.notify_all();
    piece_done_.notify_all();
  }

  void work() {
    for (;;) {
      std::uint64_t k;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(
            lock, [&] { return write_failed_ || taken_ < read_ || !reading_; });
        if (write_failed_ || taken_ == read_) return;
        k = taken_++;
      }
      normalise_slot(kernel_, slot(k));
      std::lock_guard lock(mutex_);
      slot(k).done = true;
      piece_done_.notify_all();
    }
  }

  void write_all() {
    SentenceNumbers numbers;
    for (std::uint64_t k = 0;; ++k) {
      {
        std::unique_lock lock(mutex_);
        piece_done_.wait(lock, [&] {
          return (k < read_ && slot(k).done) || (!reading_ && k == read_);
        });
        if (k == read_) return;
      }
      const bool ok = write_piece(slot(k), output_, console_, numbers);
      std::lock_guard lock(mutex_);
      if (!ok) {
        write_failed_ = true;
        work_ready_.notify_all();
        slot_free_.notify_all();
        return;
      }
      written_ = k + 1;
      slot_free_.notify_one();
    }
  }

  PieceReader& reader_;
  ByteSink& output_;
  ByteWriter* console_;
  const Kernel& kernel_;
  unsigned workers_;
  std::vector<Slot> slots_;

  std::mutex mutex_;
  std::condition_variable slot_free_;
  std::condition_variable work_ready_;
  std::condition_variable piece_done_;
  std::uint64_t read_ = 0;     // pieces filled by the reader
  std::uint64_t taken_ = 0;    // pieces taken by a worker
  std::uint64_t written_ = 0;  // pieces written, in order
  bool reading_ = true;
  bool write_failed_ = false;
};

unsigned thread_count(unsigned requested) {
  return requested != 0 ? requested : platform::available_cores();
}

}  // namespace

StreamEnd normalise_stream(ByteSource& input, ByteSink& output,
                           ByteWriter* console,
                           const PipelineOptions& options) {
  PieceReader reader(input, options.piece_size);
  const Kernel& kernel = options.kernel ? *options.kernel : best_kernel();
  const unsigned threads = thread_count(options.threads);
  if (threads == 1) return run_in_one_thread(reader, output, console, kernel);
  return Pipeline(reader, output, console, kernel, threads).run();
}

}  // namespace uniform
