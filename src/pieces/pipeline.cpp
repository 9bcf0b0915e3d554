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
#include "pieces/call_in.h"
#include "pieces/long_word.h"
#include "pieces/piece_reader.h"
#include "pieces/sentence_numbers.h"
#include "platform/cores.h"
#include "platform/scratch.h"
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
};

// How every piece is normalised, and where a long word is held before an
// output that cannot cut back (long_word.h).
struct PieceWork {
  const Kernel& kernel;
  Encoding encoding;
  platform::ScratchSpace& scratch;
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

// Streams the long word whose start the reader left in piece to output, a
// run at a time, and the separator after it that the rules leave to go out
// as it is.
StreamEnd stream_long_word(PieceReader& reader, PieceBuffer& piece,
                           ByteSink& output, const PieceWork& work) {
  LongWord word(output, LongWord::default_hold_limit, work.scratch,
                work.encoding);
  PieceReader::LongWordRun run;
  do {
    if (reader.next_run(piece, run) != StreamEnd::complete) {
      return StreamEnd::read_failed;
    }
    if (!word.add(run.joined)) return StreamEnd::write_failed;
  } while (!run.last);
  if (!word.finish()) return StreamEnd::write_failed;
  if (!run.after.empty() && !output.write(run.after.data(), run.after.size())) {
    return StreamEnd::write_failed;
  }
  return StreamEnd::complete;
}

StreamEnd run_in_one_thread(PieceReader& reader, ByteSink& output,
                            ByteWriter* console, const PieceWork& work,
                            std::size_t piece_size, std::uint64_t& lines_read) {
  Slot slot;
  for (;;) {
    const PieceReader::Next next = read_slot(reader, slot, lines_read);
    if (next == PieceReader::Next::end) break;
    if (next == PieceReader::Next::long_word) {
      const StreamEnd end = stream_long_word(reader, slot.in, output, work);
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

// Every thread of the run, the calling one among them, goes round the same
// three steps: it reads the next piece into a slot of its own, normalises
// it, and writes it. Reading and writing are turns that pass from thread to
// thread in the order of the pieces: one thread reads at a time, the pieces
// are read in turn, and piece k is written once piece k - 1 has been. So a
// piece is read and normalised on one core, in its cache, and most often
// written there too: handing a gigabyte from core to core cost a tenth of a
// second of CPU more than the copies themselves. The thread that writes a
// piece also writes the ones after it that are ready, while their threads
// wait, rather than wait for each to wake. The reader keeps its state
// between turns (the carry after a cut, the line count, what the input has
// done), and threads only take turns with it.
//
// The run goes with two threads and calls in another only while neither
// turn is wanted, the reading free and the next piece not yet ready to be
// written: every thread is normalising, and the write waits for the kernel
// (call_in.h). Where the kernel outruns the copies, two threads keep the write
// going; dense text or a slow kernel brings in more, up to the number the
// run may use. The threads are all started before the first read and wait
// asleep until called: under Wine, a thread started while the run was
// reading, with standard input and output closed, brought Wine's server
// down.
//
// A word longer than a piece is streamed by the thread that read its start,
// once every piece before it has been written: it takes the word's runs
// from the reader and hands them to the long-word streamer, which holds the
// word in memory up to its limit and then writes it to an output that can
// cut back as it is read, or to a scratch file before an output that
// cannot (long_word.h).
//
// The run stops at the first failure: a write that fails, or memory that
// cannot be had, on any thread. The reader's input is then interrupted, so
// that a pipe that stays silent cannot hold the run up, and memory running
// out is thrown again on the calling thread once every thread has ended.
class Pipeline {
 public:
  Pipeline(PieceReader& reader, ByteSink& output, ByteWriter* console,
           const PieceWork& work, unsigned most_threads, std::size_t piece_size)
      : reader_(reader),
        output_(output),
        console_(console),
        work_(work),
        piece_size_(piece_size),
        members_(most_threads),
        threads_(most_threads) {
    for (Member& m : members_) m.pipeline = this;
    members_[0].arrived = true;  // the caller is at the reader first
  }

  // The lines in the pieces read so far: all of them, once run has ended.
  std::uint64_t lines_read() const { return lines_read_; }

  // Runs on the calling thread and a second one; false, having read nothing,
  // when the second could not be started.
  bool start() {
    for (unsigned i = 1; i < members_.size(); ++i) {
      if (!threads_[i].start(run_thread, &members_[i])) break;
      ++started_;
    }
    if (started_ == 1) return false;
    std::lock_guard lock(mutex_);
    call_locked();
    return true;
  }

  StreamEnd run() {
    go_round(members_[0]);
    for (platform::Thread& t : threads_) t.join();
    if (error_) std::rethrow_exception(error_);
    // The run stops for memory, which error_ holds, or a failed write.
    if (failed_) return StreamEnd::write_failed;
    if (read_end_ != StreamEnd::complete) return read_end_;
    return reader_.failed() ? StreamEnd::read_failed : StreamEnd::complete;
  }

 private:
  struct Member {
    Pipeline* pipeline = nullptr;
    Slot slot;
    std::condition_variable wake;
    bool has_read_turn = false;
    bool called = false;                      // to go round with the others
    bool arrived = false;                     // has asked for the reader once
    std::uint64_t waits_to_write = no_piece;  // the piece it waits to write
    bool ready_to_write = false;              // it has that piece's output
    bool taken_over = false;  // another thread writes that piece
    static constexpr std::uint64_t no_piece = ~std::uint64_t{0};
  };

  static void run_thread(void* member) {
    Member& me = *static_cast<Member*>(member);
    if (me.pipeline->wait_to_be_called(me)) me.pipeline->go_round(me);
  }

  // False when the run ends without this thread.
  bool wait_to_be_called(Member& me) {
    std::unique_lock lock(mutex_);
    me.wake.wait(lock, [&] { return me.called || over(); });
    return me.called;
  }

  void go_round(Member& me) {
    try {
      while (one_piece(me)) {
      }
    } catch (...) {
      // A forced unwind (pthread_exit from a callback, as Python ends a
      // thread at its exit) or another language's exception has no
      // exception_ptr: the run stops, and it goes on.
      const std::exception_ptr error = std::current_exception();
      stop(error);
      if (!error) throw;
    }
  }

  // Reads, normalises and writes the next piece; false once there is none
  // left or the run has failed.
  bool one_piece(Member& me) {
    std::uint64_t k = 0;
    if (!take_read_turn(me, k)) return false;
    PieceReader::Next next;
    try {
      next = read_slot(reader_, me.slot, lines_read_);
      if (next == PieceReader::Next::long_word) next = stream_word(me, k);
    } catch (...) {
      pass_read_turn(true);
      throw;
    }
    pass_read_turn(next == PieceReader::Next::end);
    if (next != PieceReader::Next::piece)
      return next == PieceReader::Next::long_word;
    normalise_slot(work_, me.slot, progress_.load(std::memory_order_relaxed));
    switch (take_write_turn(me, k)) {
      case Turn::failed:
        return false;
      case Turn::done:
        return true;
      case Turn::yours:
        break;
    }
    return write_from(me, k);
  }

  // Writes piece k, and every piece after it whose thread waits to write
  // it: that thread need not wake for its turn first.
  bool write_from(Member& me, std::uint64_t k) {
    for (Member* m = &me;;) {
      const bool ok = write_piece(m->slot, output_, console_, piece_size_);
      if (console_ != nullptr && console_->failed()) {
        progress_.store(false, std::memory_order_relaxed);
      }
      Member* next = pass_write_turn(k, ok);
      if (m != &me) m->wake.notify_one();

      if (!ok) return false;
      if (next == nullptr) return true;
      m = next;
      ++k;
    }
  }

  // Streams a long word that starts piece k once every piece before it has
  // been written, and counts it written; end when the run must stop.
  PieceReader::Next stream_word(Member& me, std::uint64_t k) {
    if (take_write_turn(me, k, false) != Turn::yours) {
      return PieceReader::Next::end;
    }
    const StreamEnd end = stream_long_word(reader_, me.slot.in, output_, work_);
    if (end != StreamEnd::complete) read_end_ = end;
    // No piece after the word has been read, so none waits to be written.
    pass_write_turn(k, true);

    return end == StreamEnd::complete ? PieceReader::Next::long_word
                                      : PieceReader::Next::end;
  }

  // Waits for the reader; k is the number of the piece to read. False once
  // the input has ended or the run has failed.
  bool take_read_turn(Member& me, std::uint64_t& k) {
    std::unique_lock lock(mutex_);
    if (!me.arrived) {
      me.arrived = true;
      --arriving_;
    }
    if (reading_) {
      read_waiters_.push_back(&me);
      me.wake.wait(lock, [&] { return me.has_read_turn || over(); });
      if (!me.has_read_turn) {
        std::erase(read_waiters_, &me);
        return false;
      }
      me.has_read_turn = false;
    } else if (over()) {
      return false;
    }
    reading_ = true;
    k = next_piece_++;
    return true;
  }

  // Hands the reader to the thread that waited last, whose cache is the
  // warmest, or leaves it free; at the end of the input every waiter stops.
  void pass_read_turn(bool input_ended) {
    Member* next = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (input_ended) {
        input_ended_ = true;
        wake_all_locked();
      }
      reading_ = false;
      if (!over() && !read_waiters_.empty()) {
        next = read_waiters_.back();
        read_waiters_.pop_back();
        next->has_read_turn = true;
        reading_ = true;
      }
    }
    if (next != nullptr) next->wake.notify_one();
  }

  enum class Turn {
    yours,   // every piece before it has been written
    done,    // the thread that wrote the piece before it wrote it too
    failed,  // the run has failed
  };

  // Waits until every piece before k has been written; piece k may be
  // written by the thread that writes the one before, unless it is the
  // start of a long word, which only its own thread can write.
  Turn take_write_turn(Member& me, std::uint64_t k, bool normalised = true) {
    std::unique_lock lock(mutex_);
    if (written_ < k) {
      me.waits_to_write = k;
      me.ready_to_write = normalised;
      me.wake.wait(lock, [&] {
        return failed_ || written_ > k || (written_ == k && !me.taken_over);
      });
      me.waits_to_write = Member::no_piece;
      me.taken_over = false;
    }
    if (failed_) return Turn::failed;
    return written_ == k ? Turn::yours : Turn::done;
  }

  // Counts piece k written, and calls in another thread if the run needs
  // one. Returns the thread that waits to write the next piece, whose piece
  // the caller then writes, or null.
  Member* pass_write_turn(std::uint64_t k, bool ok) {
    std::lock_guard lock(mutex_);
    written_ = k + 1;
    if (!ok) fail_locked();
    Member* next = nullptr;
    for (Member& m : members_) {
      if (m.waits_to_write == written_) next = &m;
    }
    const ThreadsAndTurns now{
        reading_ || !read_waiters_.empty() || arriving_ != 0, next != nullptr,
        called_, started_};
    if (next != nullptr && !next->ready_to_write) {
      next->wake.notify_one();  // for its long word
      next = nullptr;
    }
    if (!over() && another_thread(now)) call_locked();
    if (next != nullptr) next->taken_over = true;
    return failed_ ? nullptr : next;
  }

  // Wakes the next thread that has not yet been called, counted among
  // those arriving.
  void call_locked() {
    Member& m = members_[called_++];
    m.called = true;
    ++arriving_;
    m.wake.notify_one();
  }

  void stop(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = error;
    fail_locked();
  }

  void fail_locked() {
    if (failed_) return;
    failed_ = true;
    reader_.interrupt();
    wake_all_locked();
  }

  void wake_all_locked() {
    for (Member& m : members_) m.wake.notify_one();
  }

  bool over() const { return failed_ || input_ended_; }

  PieceReader& reader_;
  ByteSink& output_;
  ByteWriter* console_;
  const PieceWork& work_;
  std::size_t piece_size_;
  // Progress lines are made only while standard output takes them.
  std::atomic<bool> progress_{console_ != nullptr && !console_->failed()};
  std::uint64_t lines_read_ = 0;              // by the reader's turns
  StreamEnd read_end_ = StreamEnd::complete;  // how a long word ended

  std::mutex mutex_;
  std::vector<Member> members_;        // the calling thread's first
  std::vector<Member*> read_waiters_;  // for the reader, the last to wait last
  bool reading_ = false;               // a thread has the reader
  std::uint64_t next_piece_ = 0;       // the number of the next piece read
  std::uint64_t written_ = 0;          // pieces written, in order
  unsigned started_ = 1;      // members with a thread, the caller's among them
  unsigned called_ = 1;       // members called to the run, the caller first
  unsigned arriving_ = 0;     // called, not yet at the reader
  bool input_ended_ = false;  // the reader has no piece left
  bool failed_ = false;  // a write failed, or error_ is set: every thread stops
  std::exception_ptr error_;  // what a thread threw: memory ran out
  // Last, so that a thread still running is joined before what it uses goes.
  std::vector<platform::Thread> threads_;
};

unsigned thread_count(unsigned requested) {
  return requested != 0 ? requested : platform::available_cores();
}

}  // namespace

StreamEnd run_pipeline(ByteSource& input, ByteSink& output, ByteWriter* console,
                       const PipelineOptions& options, std::uint64_t* lines) {
  PieceReader reader(input, options.piece_size, PieceReader::default_max_lines,
                     options.encoding, options.line_buffered);
  const PieceWork work{options.kernel ? *options.kernel : best_kernel(),
                       options.encoding, platform::temporary_folder()};
  const std::size_t piece_size = options.piece_size;
  const unsigned threads = thread_count(options.threads);
  std::uint64_t ignored = 0;
  std::uint64_t& lines_read = lines != nullptr ? *lines : ignored;
  if (threads > 1) {
    Pipeline pipeline(reader, output, console, work, threads, piece_size);
    // Fewer threads than asked for, down to none, give the same output.
    if (pipeline.start()) {
      const StreamEnd end = pipeline.run();
      lines_read = pipeline.lines_read();
      return end;
    }
  }
  lines_read = 0;
  return run_in_one_thread(reader, output, console, work, piece_size,
                           lines_read);
}

}  // namespace uniform
