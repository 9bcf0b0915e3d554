// A text held in memory, normalised where it lies: it is cut into pieces
// at separators, as the reader cuts a file, and the kernel runs on views of
// the text itself, on the threads the caller allows. Only what a view
// cannot be is copied: the last words of a text without a final newline
// (given one, as the file run gives it), a stretch that holds zero bytes
// and no cut until they are dropped, and the start of a word longer than a
// piece. Each piece's output goes from its thread's buffer, warm in cache,
// to its place in memory that the caller owns and grows, so that the
// result needs no more than its own size.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kernels/kernel.h"
#include "uniform/normalise.h"

namespace uniform::library {

class TextRun {
 public:
  static constexpr std::size_t default_piece_size = std::size_t{1} << 19;

  // text must outlive the run. kernel null: the best this processor has.
  TextRun(std::string_view text, const Options& options,
          const Kernel* kernel = nullptr,
          std::size_t piece_size = default_piece_size);

  // Normalises on from where the run stands into out[written(), capacity),
  // out holding what earlier calls wrote: true once the text is done; false
  // when the next piece's output does not fit, having written every piece
  // before it. Throws Cancelled once options.cancelled says to stop, asked
  // on the calling thread before the first piece and then at most every
  // 5 ms.
  bool fill(char* out, std::size_t capacity);

  std::size_t written() const { return written_; }
  // The lines of the text done so far.
  std::uint64_t lines() const { return lines_; }
  // A capacity to start with: the text's size with room for some growth,
  // never past the worst case.
  std::size_t first_capacity() const;
  // After fill returned false: a capacity in which the rest probably fits,
  // from the growth so far, and in which the next piece surely does.
  std::size_t next_capacity(std::size_t capacity) const;

  // Where the run stands in the text: the next byte to cut from, and what
  // the cut must know of the bytes before it.
  struct Position {
    std::size_t at = 0;
    std::size_t read = 0;  // the bytes a long word's end was decided by
    bool continues_line = false;
    bool ended = false;  // the text, and its last newline, are done
  };

 private:
  class Fill;
  // Asks options.cancelled, unless it was asked less than 5 ms ago.
  bool cancelled_now();

  std::string_view text_;
  const Options& options_;
  const Kernel& kernel_;
  std::size_t piece_size_;
  Position position_;
  std::size_t written_ = 0;
  std::uint64_t lines_ = 0;
  std::size_t blocked_ = 0;  // the output of the piece that did not fit
  bool asked_ = false;       // the cancel check has been asked once
  std::chrono::steady_clock::time_point last_asked_;
};

}  // namespace uniform::library
