#include "pipeline.h"

#include <algorithm>
#include <atomic>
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
  PieceBuffer progress;  // the piece's "Sentence N" lines
  bool continues_line = false;
  std::uint64_t lines_before = 0;  // in the pieces before this one
  bool done = false;               // normalised, not yet written
};

// Reads the next piece into slot, and numbers its lines.
bool read_slot(PieceReader& reader, Slot& slot, std::uint64_t& lines_read) {
  std::size_t lines = 0;
  if (!reader.next(slot.in, slot.continues_line, lines)) return false;
  slot.lines_before = lines_read;
  lines_read += lines;
  return true;
}

// Normalises a piece and writes its progress lines beside it, so that
// neither waits for the pieces before it.
void normalise_slot(const Kernel& kernel, Slot& slot, bool progress) {
  slot.out.clear();
  const std::uint64_t lines = normalise_piece(
      kernel, {slot.in.data(), slot.in.size()}, slot.continues_line, slot.out);
  slot.progress.clear();
  if (progress) SentenceNumbers(slot.lines_before).write(slot.progress, lines);
}

// Writes one normalised piece and its progress lines; false when the output
// failed. Standard output failing only stops the progress lines.
bool write_piece(const Slot& slot, ByteSink& output, ByteWriter* console) {
  if (slot.out.size() != 0 && !output.write(slot.out.data(), slot.out.size())) {
    return false;
  }
  if (console != nullptr) {
    console->write(slot.progress.data(), slot.progress.size());
  }
  return true;
}

StreamEnd run_in_one_thread(PieceReader& reader, ByteSink& output,
                            ByteWriter* console, const Kernel& kernel) {
  Slot slot;
  std::uint64_t lines_read = 0;
  while (read_slot(reader, slot, lines_read)) {
    normalise_slot(kernel, slot, console != nullptr && !console->failed());
    if (!write_piece(slot, output, console)) return StreamEnd::write_failed;
  }
  return reader.failed() ? StreamEnd::read_failed : StreamEnd::complete;
}

// The reader runs on the calling thread, the workers on threads of their
// own. Pieces are numbered; piece k lives in slot k % slots until it has
// been written. There is no writer thread: the worker that finishes the
// oldest unwritten piece writes it, and every finished piece after it, while
// the others go on normalising. So the write, the one step that cannot be
// shared out, never waits for a thread to wake up between pieces. Two slots
// a worker keep every worker busy while the oldest piece is waited for; the
// cap bounds memory on machines with many cores.
constexpr std::size_t max_pieces_in_flight = 32;

class Pipeline {
 public:
  Pipeline(PieceReader& reader, ByteSink& output, ByteWriter* console,
           const Kernel& kernel, unsigned workers)
      : reader_(reader),
        output_(output),
        console_(console),
        kernel_(kernel),
        workers_(workers),
        slots_(std::min<std::size_t>(2 * std::size_t{workers} + 2,
                                     max_pieces_in_flight)) {}

  StreamEnd run() {
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers_; ++i) {
      threads.emplace_back([this] { work(); });
    }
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
      if (!read_slot(reader_, slot(k), lines_read_)) break;
      std::lock_guard lock(mutex_);
      read_ = k + 1;
      work_ready_.notify_one();
    }
    std::lock_guard lock(mutex_);
    reading_ = false;
    work_ready_.notify_all();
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
      normalise_slot(kernel_, slot(k),
                     progress_.load(std::memory_order_relaxed));
      if (!finish(k)) return;
    }
  }

  // Marks piece k done and, unless another worker is writing, writes every
  // done piece from the oldest unwritten one on. False after a write failed.
  bool finish(std::uint64_t k) {
    std::unique_lock lock(mutex_);
    slot(k).done = true;
    if (writing_) return !write_failed_;
    writing_ = true;
    while (!write_failed_ && written_ < read_ && slot(written_).done) {
      const std::uint64_t next = written_;
      lock.unlock();
      const bool ok = write_piece(slot(next), output_, console_);
      if (console_ != nullptr && console_->failed()) {
        progress_.store(false, std::memory_order_relaxed);
      }
      lock.lock();
      slot(next).done = false;
      if (!ok) {
        write_failed_ = true;
        work_ready_.notify_all();
      }
      written_ = next + 1;
      slot_free_.notify_one();
    }
    writing_ = false;
    return !write_failed_;
  }

  PieceReader& reader_;
  ByteSink& output_;
  ByteWriter* console_;
  const Kernel& kernel_;
  unsigned workers_;
  std::vector<Slot> slots_;
  // Progress lines are made only while standard output takes them.
  std::atomic<bool> progress_{console_ != nullptr && !console_->failed()};
  std::uint64_t lines_read_ = 0;  // by the reader

  std::mutex mutex_;
  std::condition_variable slot_free_;
  std::condition_variable work_ready_;
  std::uint64_t read_ = 0;     // pieces filled by the reader
  std::uint64_t taken_ = 0;    // pieces taken by a worker
  std::uint64_t written_ = 0;  // pieces written, in order
  bool reading_ = true;
  bool writing_ = false;  // a worker is writing pieces out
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
