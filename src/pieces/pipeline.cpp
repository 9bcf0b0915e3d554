#include "pieces/pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "kernels/utf8_pieces.h"
#include "pieces/piece_reader.h"
#include "pieces/sentence_numbers.h"
#include "platform/cores.h"
#include "platform/threads.h"

namespace uniform {

namespace {

struct Slot {
  PieceBuffer in;
  PieceBuffer out;
  PieceBuffer progress;  // the piece's "Sentence N" lines
  Utf8Scratch utf8;      // for UTF-8 text
  bool continues_line = false;
  std::uint64_t lines_before = 0;  // in the pieces before this one
  std::size_t lines = 0;           // in this one
  bool done = false;               // normalised, not yet written
};

// How every piece is normalised.
struct PieceWork {
  const Kernel& kernel;
  Encoding encoding;
};

// Reads the next piece into slot, and numbers its lines.
PieceReader::Next read_slot(PieceReader& reader, Slot& slot,
                            std::uint64_t& lines_read) {
  const PieceReader::Next next =
      reader.next(slot.in, slot.continues_line, slot.lines);
  if (next != PieceReader::Next::piece) return next;
  slot.lines_before = lines_read;
  lines_read += slot.lines;
  return next;
}

// Normalises a piece and writes its progress lines beside it, so that
// neither waits for the pieces before it.
void normalise_slot(const PieceWork& work, Slot& slot, bool progress) {
  slot.out.clear();
  const std::string_view piece(slot.in.data(), slot.in.size());
  if (work.encoding == Encoding::utf8) {
    normalise_utf8_piece(work.kernel, piece, slot.continues_line, slot.out,
                         slot.utf8);
  } else {
    normalise_piece(work.kernel, piece, slot.continues_line, slot.out);
  }
  slot.progress.clear();
  if (progress) {
    SentenceNumbers(slot.lines_before).write(slot.progress, slot.lines);
  }
}

// Writes one normalised piece and its progress lines; false when the output
// failed. Standard output failing only stops the progress lines.
bool write_piece(Slot& slot, ByteSink& output, ByteWriter* console,
                 std::size_t piece_size) {
  if (slot.out.size() != 0 && !output.write(slot.out.data(), slot.out.size())) {
    return false;
  }
  if (console != nullptr) {
    console->write(slot.progress.data(), slot.progress.size());
  }
  // A slot keeps its buffers for the next piece, but not after one that
  // made them outgrow what pieces of this size need: labels make the
  // output up to 3.5 times the input.
  const std::size_t usual = std::max<std::size_t>(piece_size, 1 << 16);
  slot.in.release_above(4 * usual);
  slot.out.release_above(8 * usual);
  return true;
}

StreamEnd run_in_one_thread(PieceReader& reader, ByteSink& output,
                            ByteWriter* console, const PieceWork& work,
                            std::size_t piece_size, std::uint64_t& lines_read) {
  Slot slot;
  for (;;) {
    const PieceReader::Next next = read_slot(reader, slot, lines_read);
    if (next == PieceReader::Next::end) break;
    if (next == PieceReader::Next::long_word) {
      const StreamEnd end = reader.stream_word(slot.in, output);
      if (end != StreamEnd::complete) return end;
      continue;
    }
    normalise_slot(work, slot, console != nullptr && !console->failed());
    if (!write_piece(slot, output, console, piece_size)) {
      return StreamEnd::write_failed;
    }
  }
  return reader.failed() ? StreamEnd::read_failed : StreamEnd::complete;
}

// The reader runs on the calling thread, the workers on threads of their
// own. Pieces are numbered; piece k holds a slot from when it is read until it
// has been written. There is no writer thread: the worker that finishes the
// oldest unwritten piece writes it, and every finished piece after it, while
// the others go on normalising. So the write, the one step that cannot be
// shared out, never waits for a thread to wake up between pieces. Two slots
// a worker keep every worker busy while the oldest piece is waited for; the
// cap bounds memory on machines with many cores.
//
// A word longer than a piece is written by the reader itself, once every
// piece before it has been written: it goes to the output as it is read.
//
// The run stops at the first failure: a write that fails, or memory that
// cannot be had, on any thread. The reader's input is then interrupted, so
// that a pipe that stays silent cannot hold the run up, and memory running
// out is thrown again on the calling thread once every worker has ended.
constexpr std::size_t max_pieces_in_flight = 32;

class Pipeline {
 public:
  Pipeline(PieceReader& reader, ByteSink& output, ByteWriter* console,
           const PieceWork& work, unsigned workers, std::size_t piece_size)
      : reader_(reader),
        output_(output),
        console_(console),
        work_(work),
        piece_size_(piece_size),
        slots_(std::min<std::size_t>(2 * std::size_t{workers} + 2,
                                     max_pieces_in_flight)),
        slot_of_(slots_.size()),
        workers_(workers) {
    for (std::size_t i = slots_.size(); i-- != 0;) free_.push_back(i);
    for (Worker& w : workers_) w.pipeline = this;
    idle_.reserve(workers_.size());
  }

  // The lines in the pieces read so far: all of them, once run has ended.
  std::uint64_t lines_read() const { return lines_read_; }

  // False when not one worker could be started.
  bool start(std::vector<platform::Thread>& threads) {
    unsigned started = 0;
    for (platform::Thread& t : threads) {
      if (!t.start(run_worker, &workers_[started])) break;
      ++started;
    }
    return started != 0;
  }

  StreamEnd run(std::vector<platform::Thread>& threads) {
    try {
      read_all();
    } catch (...) {
      stop(std::current_exception());
    }
    for (platform::Thread& t : threads) t.join();
    if (error_) std::rethrow_exception(error_);
    // The run stops for memory, which error_ holds, or a failed write.
    if (failed_) return StreamEnd::write_failed;
    if (read_end_ != StreamEnd::complete) return read_end_;
    return reader_.failed() ? StreamEnd::read_failed : StreamEnd::complete;
  }

 private:
  Slot& slot(std::uint64_t k) {
    return slots_[slot_of_[static_cast<std::size_t>(k % slots_.size())]];
  }

  // Waits until piece k has a slot to be read into, or, for a long word,
  // until every piece before it has been written. False once the run has
  // failed.
  bool wait_for_room(std::uint64_t k, bool all_written) {
    std::unique_lock lock(mutex_);
    slot_free_.wait(lock, [&] {
      return failed() ||
             (all_written ? written_ == k : k < assigned_ || !free_.empty());
    });
    if (failed()) return false;
    if (k == assigned_) {
      slot_of_[static_cast<std::size_t>(k % slots_.size())] = free_.back();
      free_.pop_back();
      assigned_ = k + 1;
    }
    return true;
  }

  void read_all() {
    for (std::uint64_t k = 0;;) {
      if (!wait_for_room(k, false)) break;
      const PieceReader::Next next = read_slot(reader_, slot(k), lines_read_);
      if (next == PieceReader::Next::end) break;
      if (next == PieceReader::Next::long_word) {
        if (!wait_for_room(k, true)) break;
        const StreamEnd end = reader_.stream_word(slot(k).in, output_);
        if (end == StreamEnd::complete) continue;
        read_end_ = end;
        break;
      }
      Worker* idle = nullptr;
      {
        std::lock_guard lock(mutex_);
        read_ = ++k;
        idle = take_idle_locked();
      }
      if (idle != nullptr) idle->wake.notify_one();
    }
    std::lock_guard lock(mutex_);
    reading_ = false;
    wake_all_locked();
  }

  // A worker waits for a piece on a signal of its own, so that the one
  // woken for the next piece is the one that went idle last, whose cache
  // still holds the slots it used; the oldest waiter first would send
  // every piece to another core, and the workers that the input's rate
  // does not need would still take turns.
  struct Worker {
    Pipeline* pipeline = nullptr;
    std::condition_variable wake;
    bool woken = false;
  };

  // The worker that went idle last, now woken; null when all are busy.
  Worker* take_idle_locked() {
    if (idle_.empty()) return nullptr;
    Worker* w = idle_.back();
    idle_.pop_back();
    w->woken = true;
    return w;
  }

  void wake_all_locked() {
    while (Worker* w = take_idle_locked()) w->wake.notify_one();
  }

  static void run_worker(void* worker) {
    Worker& me = *static_cast<Worker*>(worker);
    me.pipeline->work(me);
  }

  void work(Worker& me) {
    try {
      while (work_one(me)) {
      }
    } catch (...) {
      stop(std::current_exception());
    }
  }

  // Normalises the next piece; false when there is none left, or the run
  // has failed.
  bool work_one(Worker& me) {
    std::uint64_t k;
    {
      std::unique_lock lock(mutex_);
      while (!failed() && taken_ == read_ && reading_) {
        me.woken = false;
        idle_.push_back(&me);
        me.wake.wait(lock, [&] { return me.woken; });
      }
      if (failed() || taken_ == read_) return false;
      k = taken_++;
    }
    normalise_slot(work_, slot(k), progress_.load(std::memory_order_relaxed));
    return finish(k);
  }

  // Marks piece k done and, unless another worker is writing, writes every
  // done piece from the oldest unwritten one on. False after the run failed.
  bool finish(std::uint64_t k) {
    std::unique_lock lock(mutex_);
    slot(k).done = true;
    if (writing_) return !failed();
    writing_ = true;
    while (!failed() && written_ < read_ && slot(written_).done) {
      const std::uint64_t next = written_;
      lock.unlock();
      const bool ok = write_piece(slot(next), output_, console_, piece_size_);
      if (console_ != nullptr && console_->failed()) {
        progress_.store(false, std::memory_order_relaxed);
      }
      lock.lock();
      slot(next).done = false;
      free_.push_back(slot_of_[static_cast<std::size_t>(next % slots_.size())]);
      if (!ok) fail_locked();
      written_ = next + 1;
      slot_free_.notify_all();
    }
    writing_ = false;
    return !failed();
  }

  void stop(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = error;
    fail_locked();
  }

  void fail_locked() {
    if (failed()) return;
    failed_ = true;
    reader_.interrupt();
    wake_all_locked();
    slot_free_.notify_all();
  }

  bool failed() const { return failed_; }

  PieceReader& reader_;
  ByteSink& output_;
  ByteWriter* console_;
  const PieceWork& work_;
  std::size_t piece_size_;
  std::vector<Slot> slots_;
  // The slot of piece k is slot_of_[k % slots], from the time it is read
  // until it has been written. Free slots are taken last freed first: only
  // as many slots as there are pieces in flight at once are ever touched,
  // most often a few, and the memory of the rest is never faulted in.
  std::vector<std::size_t> slot_of_;
  std::vector<std::size_t> free_;
  std::uint64_t assigned_ = 0;  // pieces given a slot
  // Progress lines are made only while standard output takes them.
  std::atomic<bool> progress_{console_ != nullptr && !console_->failed()};
  std::uint64_t lines_read_ = 0;              // by the reader
  StreamEnd read_end_ = StreamEnd::complete;  // how a long word ended

  std::mutex mutex_;
  std::condition_variable slot_free_;
  std::vector<Worker> workers_;
  std::vector<Worker*> idle_;  // waiting for a piece, the last to wait last
  std::uint64_t read_ = 0;     // pieces filled by the reader
  std::uint64_t taken_ = 0;    // pieces taken by a worker
  std::uint64_t written_ = 0;  // pieces written, in order
  bool reading_ = true;
  bool writing_ = false;  // a worker is writing pieces out
  bool failed_ = false;  // a write failed, or error_ is set: every thread stops
  std::exception_ptr error_;  // what a thread threw: memory ran out
};

unsigned thread_count(unsigned requested) {
  return requested != 0 ? requested : platform::available_cores();
}

}  // namespace

StreamEnd normalise_stream(ByteSource& input, ByteSink& output,
                           ByteWriter* console, const PipelineOptions& options,
                           std::uint64_t* lines) {
  PieceReader reader(input, options.piece_size, PieceReader::default_max_lines,
                     options.encoding, options.line_buffered);
  const PieceWork work{options.kernel ? *options.kernel : best_kernel(),
                       options.encoding};
  const std::size_t piece_size = options.piece_size;
  const unsigned threads = thread_count(options.threads);
  std::uint64_t ignored = 0;
  std::uint64_t& lines_read = lines != nullptr ? *lines : ignored;
  if (threads > 1) {
    Pipeline pipeline(reader, output, console, work, threads, piece_size);
    std::vector<platform::Thread> workers(threads);
    // Fewer threads than asked for, down to none, give the same output.
    if (pipeline.start(workers)) {
      const StreamEnd end = pipeline.run(workers);
      lines_read = pipeline.lines_read();
      return end;
    }
  }
  lines_read = 0;
  return run_in_one_thread(reader, output, console, work, piece_size,
                           lines_read);
}

}  // namespace uniform
