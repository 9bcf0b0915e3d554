#include "library/text_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "io/byte_sink.h"
#include "kernels/utf8_pieces.h"
#include "library/run.h"
#include "pieces/long_word.h"
#include "pieces/newline_count.h"
#include "pieces/piece_reader.h"
#include "platform/cores.h"
#include "platform/memory.h"
#include "platform/scratch.h"
#include "platform/threads.h"
#include "rules/byte_classes.h"

namespace uniform::library {

namespace {

using Position = TextRun::Position;

// A buffer as a sink that can cut back, for the long-word streamer: a word
// in memory costs its output, which the result holds anyway.
class BufferSink final : public ByteSink {
 public:
  explicit BufferSink(PieceBuffer& buffer) : buffer_(buffer) {}
  bool write(const char* data, std::size_t n) override {
    buffer_.append(data, n);
    return true;
  }
  std::optional<std::uint64_t> size() const override { return buffer_.size(); }
  bool cut_back(std::uint64_t size) override {
    if (size > buffer_.size()) return false;
    buffer_.resize(static_cast<std::size_t>(size));
    return true;
  }

 private:
  PieceBuffer& buffer_;
};

// What a thread keeps from piece to piece.
struct Worker {
  PieceBuffer held;  // a piece that is not a view of the text
  PieceBuffer out;   // the output of the last part
  Utf8Scratch utf8;
};

// A stretch of the text as cut: a piece for the kernel, or a word longer
// than a piece, whose output the cut has made.
struct Part {
  Position from;
  std::string_view piece;  // empty for a long word
  bool continues_line = false;
  // The last line was given the newline that the text lacks, which the
  // caller does not want: the last byte of the output is left out.
  bool drops_newline = false;
};

// Cuts the text into parts, one after the other, as the reader cuts a file.
class Cutter {
 public:
  Cutter(std::string_view text, const Options& options, std::size_t piece_size)
      : text_(text),
        utf8_(options.utf8),
        end_last_line_(options.end_last_line),
        piece_size_(piece_size == 0 ? 1 : piece_size) {}

  // The part at at into part, at moved past it; false at the end. A piece
  // that is not a view of the text goes to worker.held, a long word's
  // output to worker.out.
  bool next(Position& at, Worker& worker, Part& part) const {
    if (at.ended) return false;
    part.from = at;
    part.piece = {};
    part.continues_line = at.continues_line;
    part.drops_newline = false;
    worker.out.clear();
    const std::string_view rest = text_.substr(at.at);
    if (rest.empty()) {
      at.ended = true;
      // A long word ran to the end of a text that lacks its last newline.
      if (!line_left_open()) return false;
      worker.held.clear();
      return held_tail(worker, part);
    }
    // After a long word, the reader holds the bytes that decided its end.
    const std::size_t size =
        std::max(piece_size_, at.read > at.at ? at.read - at.at : 0);
    const bool last = rest.size() <= size;
    if (last && rest.back() == '\n') return view(at, rest.size(), part);
    const std::string_view window = rest.substr(0, size);
    const std::size_t cut = cut_of(window, at.continues_line);
    if (cut != 0) return view(at, cut, part);
    if (last) {
      at.at = text_.size();
      at.ended = true;
      worker.held.clear();
      worker.held.append(rest.data(), rest.size());
      return held_tail(worker, part);
    }
    return without_zeros(at, size, worker, part);
  }

 private:
  bool line_left_open() const { return !text_.empty() && text_.back() != '\n'; }

  std::size_t cut_of(std::string_view data, bool continues_line) const {
    return utf8_ ? find_utf8_cut(data.data(), data.size(), continues_line)
                 : find_cut(data.data(), data.size(), continues_line);
  }

  bool view(Position& at, std::size_t cut, Part& part) const {
    part.piece = text_.substr(at.at, cut);
    at.at += cut;
    at.continues_line = part.piece.back() != '\n';
    return true;
  }

  // The last bytes of a text that lacks its last newline, in worker.held,
  // given it.
  bool held_tail(Worker& worker, Part& part) const {
    worker.held.push_back('\n');
    part.piece = {worker.held.data(), worker.held.size()};
    part.drops_newline = !end_last_line_;
    return true;
  }

  // Appends the bytes of the text from from on, without its zero bytes,
  // until buffer holds target bytes and until is read, or the text ends;
  // returns where it stopped reading.
  std::size_t append_without_zeros(PieceBuffer& buffer, std::size_t from,
                                   std::size_t target,
                                   std::size_t until = 0) const {
    while ((buffer.size() < target || from < until) && from < text_.size()) {
      const std::size_t want =
          std::max(target > buffer.size() ? target - buffer.size() : 0,
                   from < until ? until - from : 0);
      const std::size_t n = std::min(want, text_.size() - from);
      char* const fresh = buffer.room(n);
      std::memcpy(fresh, text_.data() + from, n);
      buffer.commit(drop_zero_bytes(fresh, n));
      from += n;
    }
    return from;
  }

  // Just after the n-th byte of the text from from on that is not zero.
  std::size_t after_kept(std::size_t from, std::size_t n) const {
    for (; n != 0; ++from) n -= text_[from] != '\0';
    return from;
  }

  // Just at the n-th byte before end that is not zero, counting back.
  std::size_t kept_before(std::size_t end, std::size_t n) const {
    while (n != 0) n -= text_[--end] != '\0';
    return end;
  }

  // A piece's worth of bytes holds no cut: with its zero bytes dropped, it
  // may, as the reader finds; else it starts a word longer than a piece.
  bool without_zeros(Position& at, std::size_t size, Worker& worker,
                     Part& part) const {
    PieceBuffer& held = worker.held;
    held.clear();
    const std::size_t read =
        append_without_zeros(held, at.at, piece_size_, at.at + size);
    const std::size_t cut =
        cut_of({held.data(), held.size()}, at.continues_line);
    if (cut != 0) {
      part.piece = {held.data(), cut};
      at.at = after_kept(at.at, cut);
      at.continues_line = held.data()[cut - 1] != '\n';
      return true;
    }
    if (read == text_.size()) {
      at.at = read;
      at.ended = true;
      return held_tail(worker, part);
    }
    stream_word(at, read, worker);
    return true;
  }

  // The word that starts worker.held, read on to its end and written to
  // worker.out as the pipeline streams a long word.
  void stream_word(Position& at, std::size_t read, Worker& worker) const {
    PieceBuffer& held = worker.held;
    BufferSink sink(worker.out);
    LongWord word(sink, LongWord::default_hold_limit,
                  platform::temporary_folder(),
                  utf8_ ? Encoding::utf8 : Encoding::latin1);
    char before = ' ';
    bool at_end = read == text_.size();
    WordRun run;
    for (;;) {
      run = utf8_ ? run_of_utf8_word(held.data(), held.size(), before, at_end)
                  : run_of_word(held.data(), held.size(), before, at_end);
      require(word.add({held.data(), run.joined}));
      if (run.joined != 0) before = held.data()[run.joined - 1];
      if (run.ended || at_end) break;
      const std::size_t kept = held.size() - run.joined;
      std::memmove(held.data(), held.data() + run.joined, kept);
      held.resize(kept);
      read = append_without_zeros(held, read, kept + piece_size_);
      at_end = read == text_.size();
    }
    require(word.finish());
    std::size_t rest = run.joined;
    // A colon after a digit ends the word, but at the start of a piece it
    // would read as joining: it goes with the word.
    if (run.ended &&
        is_separator_by_the_byte_before(held.data(), rest, false)) {
      sink.write(held.data() + rest, 1);
      ++rest;
    }
    at.at = kept_before(read, held.size() - rest);
    at.read = read;
    at.continues_line = true;
  }

  // The sink takes every byte, so the long-word streamer cannot fail.
  static void require(bool written) {
    if (!written) throw std::logic_error("a long word was refused by memory");
  }

  std::string_view text_;
  bool utf8_;
  bool end_last_line_;
  std::size_t piece_size_;
};

}  // namespace

// One call of fill: the threads go round taking the next part (in turn),
// normalising it into their own buffer, and placing it: part k takes its
// place once part k - 1 has taken its own, and is then copied there while
// the others go on. The first part that does not fit stops the call; the
// parts after it are dropped and cut again by the next call.
class TextRun::Fill {
 public:
  Fill(TextRun& run, char* out, std::size_t capacity, unsigned threads)
      : turns_(threads),
        run_(run),
        cutter_(run.text_, run.options_, run.piece_size_),
        out_(out),
        capacity_(capacity),
        cursor_(run.position_) {}

  bool go() {
    const auto threads = static_cast<unsigned>(turns_.size());
    std::vector<Member> members(threads);
    std::vector<platform::Thread> started(threads);
    for (unsigned i = 1; i < threads; ++i) {
      members[i].fill = this;
      if (!started[i].start(run_thread, &members[i])) break;
    }
    members[0].fill = this;
    go_round(members[0].worker, true);
    for (platform::Thread& t : started) t.join();
    if (error_) std::rethrow_exception(error_);
    if (stop_ == Stop::cancelled) throw Cancelled();
    if (stop_ == Stop::full) {
      run_.position_ = blocked_from_;
      return false;
    }
    run_.position_ = cursor_;
    run_.blocked_ = 0;
    return true;
  }

 private:
  enum class Stop { no, full, cancelled, failed };

  struct Member {
    Fill* fill = nullptr;
    Worker worker;
  };

  static void run_thread(void* member) {
    Member& m = *static_cast<Member*>(member);
    m.fill->go_round(m.worker, false);
  }

  void go_round(Worker& worker, bool caller) {
    try {
      Part part;
      std::uint64_t k = 0;
      while (stopped() == Stop::no) {
        if (caller && run_.cancelled_now()) {
          stop(Stop::cancelled);
          return;
        }
        if (!take_part(worker, part, k)) return;
        normalise(worker, part);
        std::size_t size = worker.out.size() - (part.drops_newline ? 1 : 0);
        const std::size_t lines =
            count_newlines(part.piece.data(), part.piece.size());
        std::size_t offset = 0;
        if (!place(k, part, size, lines, offset)) return;
        if (size != 0) std::memcpy(out_ + offset, worker.out.data(), size);
      }
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::current_exception();
      stop_locked(Stop::failed);
    }
  }

  bool take_part(Worker& worker, Part& part, std::uint64_t& k) {
    std::lock_guard lock(cut_mutex_);
    if (stopped() != Stop::no || !cutter_.next(cursor_, worker, part)) {
      return false;
    }
    k = next_part_++;
    return true;
  }

  void normalise(Worker& worker, const Part& part) const {
    if (part.piece.empty()) return;  // a long word, written as it was cut
    if (run_.options_.utf8) {
      normalise_utf8_piece(run_.kernel_, part.piece, part.continues_line,
                           worker.out, worker.utf8);
    } else {
      normalise_piece(run_.kernel_, part.piece, part.continues_line,
                      worker.out);
    }
  }

  // Waits for part k's turn and gives it its offset; false when the call
  // stops, because of this part or another.
  bool place(std::uint64_t k, const Part& part, std::size_t size,
             std::size_t lines, std::size_t& offset) {
    std::unique_lock lock(mutex_);
    turn_of(k).wait(lock,
                    [&] { return placed_ == k || stopped() != Stop::no; });
    if (stopped() != Stop::no) return false;
    if (size > capacity_ - run_.written_) {
      blocked_from_ = part.from;
      run_.blocked_ = size;
      stop_locked(Stop::full);
      return false;
    }
    offset = run_.written_;
    run_.written_ += size;
    run_.lines_ += lines;
    ++placed_;
    turn_of(placed_).notify_all();
    return true;
  }

  // Parts in flight are fewer than the threads, so that part k's thread
  // shares its wake-up with none but, at times, part k + threads.
  std::condition_variable& turn_of(std::uint64_t k) {
    return turns_[static_cast<std::size_t>(k % turns_.size())];
  }

  Stop stopped() const { return stop_.load(std::memory_order_acquire); }

  void stop(Stop why) {
    std::lock_guard lock(mutex_);
    stop_locked(why);
  }

  void stop_locked(Stop why) {
    if (stopped() == Stop::no) stop_.store(why, std::memory_order_release);
    for (std::condition_variable& turn : turns_) turn.notify_all();
  }

  std::vector<std::condition_variable> turns_;  // a part's by its number
  TextRun& run_;
  const Cutter cutter_;
  char* const out_;
  const std::size_t capacity_;

  std::mutex cut_mutex_;
  Position cursor_;  // where the next part is cut
  std::uint64_t next_part_ = 0;

  std::mutex mutex_;
  std::uint64_t placed_ = 0;  // parts that have their offset
  std::atomic<Stop> stop_{Stop::no};
  Position blocked_from_;
  std::exception_ptr error_;
};

TextRun::TextRun(std::string_view text, const Options& options,
                 const Kernel* kernel, std::size_t piece_size)
    : text_(text),
      options_(options),
      kernel_(kernel != nullptr ? *kernel : best_kernel()),
      piece_size_(piece_size == 0 ? 1 : piece_size) {}

bool TextRun::fill(char* out, std::size_t capacity) {
  if (position_.ended) return true;
  const std::uint64_t rest = text_.size() - position_.at;
  unsigned threads = threads_for(options_, rest);
  if (threads == 0) threads = platform::available_cores();
  // No more threads than there are pieces.
  const std::uint64_t pieces = rest / piece_size_ + 1;
  if (threads > pieces) threads = static_cast<unsigned>(pieces);
  // Worth it only for a result of many large pages.
  if (capacity - written_ >= (std::size_t{8} << 20)) {
    platform::expect_filled(out + written_, capacity - written_);
  }
  return Fill(*this, out, capacity, threads).go();
}

bool TextRun::cancelled_now() {
  if (!options_.cancelled) return false;
  const auto now = std::chrono::steady_clock::now();
  if (asked_ && now - last_asked_ < std::chrono::milliseconds(5)) return false;
  asked_ = true;
  last_asked_ = now;
  return options_.cancelled();
}

std::size_t TextRun::first_capacity() const {
  const std::size_t n = text_.size();
  const std::size_t worst = normalised_capacity(n, options_.utf8);
  // Small texts take their worst case, which costs little.
  if (n <= (std::size_t{1} << 16)) return worst;
  return std::min(worst, n + n / 8 + 4096);
}

std::size_t TextRun::next_capacity(std::size_t capacity) const {
  const std::size_t done = position_.at;
  const std::size_t rest = text_.size() - done;
  // The rest grows as the text so far has grown, with a margin.
  double growth =
      done == 0 ? 1.0
                : static_cast<double>(written_) / static_cast<double>(done);
  growth = std::max(growth, 1.0) * 1.25;
  const std::size_t guess =
      written_ + blocked_ +
      static_cast<std::size_t>(static_cast<double>(rest) * growth);
  const std::size_t worst = written_ + normalised_capacity(rest, options_.utf8);
  return std::min(worst, std::max(guess, capacity + capacity / 4));
}

}  // namespace uniform::library
