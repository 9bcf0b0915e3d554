// Many short texts, such as the cells of a table, normalised in one pass
// of the kernel: each is its own text, normalised as normalise_into
// normalises it, but they are joined into one piece, a newline after each
// that lacks one, since lines are normalised independently of each other;
// each result is then its own lines of the whole.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "kernels/kernel.h"
#include "kernels/piece_buffer.h"
#include "kernels/utf8_pieces.h"
#include "uniform/normalise.h"

namespace uniform::library {

class TextBatch {
 public:
  // Reads options.utf8 and options.end_last_line. kernel null: the best
  // this processor has.
  explicit TextBatch(const Options& options, const Kernel* kernel = nullptr);

  // Empties the batch, keeping its memory for the next.
  void clear();
  // Adds a text, copied; results are numbered in the order of the adds.
  void add(std::string_view text);
  std::size_t size() const { return texts_.size(); }
  // The bytes added so far.
  std::size_t bytes() const { return joined_.size(); }

  // Normalises every text added since clear.
  void normalise();
  // The result of the i-th text, valid until the next clear.
  std::string_view result(std::size_t i) const;

 private:
  struct Text {
    std::size_t lines;    // newlines in it, with the one it was given
    bool ended;           // it was given its last newline
    std::size_t end = 0;  // where its result ends in the output
  };

  bool utf8_;
  bool end_last_line_;
  const Kernel& kernel_;
  PieceBuffer joined_;
  PieceBuffer out_;
  Utf8Scratch scratch_;
  std::vector<Text> texts_;
};

}  // namespace uniform::library
