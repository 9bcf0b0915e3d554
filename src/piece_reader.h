// Cuts the input stream into pieces that can be normalised independently.
#pragma once

#include <cstddef>

#include "byte_source.h"
#include "piece_buffer.h"

namespace uniform {

// Where a piece may end: just after the last byte of data that is a
// separator in every context, such as a newline or a space, so that no word
// and no rule spans two pieces. Found a few bytes from the end in any text;
// 0 when there is none.
std::size_t find_cut(const char* data, std::size_t n);

// The newline bytes in data[0, n).
std::size_t count_newlines(const char* data, std::size_t n);

class PieceReader {
 public:
  // Lines in a piece at most: a piece of very short lines would otherwise
  // have progress lines many times its size.
  static constexpr std::size_t default_max_lines = std::size_t{1} << 14;

  PieceReader(ByteSource& source, std::size_t piece_size,
              std::size_t max_lines = default_max_lines);

  // Fills piece with the next piece of at least piece_size bytes or
  // max_lines lines (unless the input ends first), and sets continues_line
  // and the number of newlines in it. A piece grows past piece_size only
  // while no cut is found, that is, inside one huge word. The last line gets
  // a newline if the input lacks one. False at the end, or on a read error,
  // which failed() tells.
  bool next(PieceBuffer& piece, bool& continues_line, std::size_t& lines);
  bool failed() const { return failed_; }

 private:
  // Reads until piece holds target bytes or the input ends.
  bool fill(PieceBuffer& piece, std::size_t target);
  bool finish(PieceBuffer& piece);

  // Moves what follows cut to the carry, for the next piece.
  void cut_at(PieceBuffer& piece, std::size_t cut);

  ByteSource& source_;
  std::size_t piece_size_;
  std::size_t max_lines_;
  std::size_t target_;  // bytes to read a piece up to
  PieceBuffer carry_;   // bytes after the last cut, for the next piece
  bool continues_line_ = false;
  bool at_end_ = false;       // no piece is left
  bool source_done_ = false;  // the source has ended, or failed
  bool failed_ = false;
  bool line_open_ = false;  // the input so far does not end with a newline
};

}  // namespace uniform
