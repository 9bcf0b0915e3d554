// Cuts the input stream into pieces that can be normalised independently.
#pragma once

#include <cstddef>

#include "byte_source.h"
#include "piece_buffer.h"

namespace uniform {

// Where a piece may end: just after the last newline of data, or, in a line
// with none, after its last byte that is a separator in every context.
// 0 when there is no such place.
std::size_t find_cut(const char* data, std::size_t n);

class PieceReader {
 public:
  PieceReader(ByteSource& source, std::size_t piece_size);

  // Fills piece with the next piece of at least piece_size bytes (unless the
  // input ends first) and sets continues_line. A piece grows past piece_size
  // only while no cut is found, that is, inside one huge word. The last line
  // gets a newline if the input lacks one. False at the end, or on a read
  // error, which failed() tells.
  bool next(PieceBuffer& piece, bool& continues_line);
  bool failed() const { return failed_; }

 private:
  // Reads until piece holds target bytes or the input ends.
  bool fill(PieceBuffer& piece, std::size_t target);
  bool finish(PieceBuffer& piece);

  ByteSource& source_;
  std::size_t piece_size_;
  PieceBuffer carry_;  // bytes after the last cut, for the next piece
  bool continues_line_ = false;
  bool at_end_ = false;
  bool failed_ = false;
  bool line_open_ = false;  // the input so far does not end with a newline
};

}  // namespace uniform
