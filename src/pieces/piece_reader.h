// Cuts the input stream into pieces that can be normalised independently.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/byte_sink.h"
#include "io/byte_source.h"
#include "io/stream_end.h"
#include "kernels/piece_buffer.h"
#include "pieces/newline_count.h"
#include "platform/scratch.h"
#include "rules/encoding.h"

namespace uniform {

// Where a piece may end: just after the last byte of data that is a
// separator whose rule looks at nothing after it: a newline, a space and
// the like, or a colon after a digit or at a line's start. So no word and
// no rule spans two pieces. continues_line says that data starts inside a
// line. Found a few bytes from the end in any text; 0 when there is none.
std::size_t find_cut(const char* data, std::size_t n, bool continues_line);

// The same in UTF-8 text, whose bytes above 0x7F the rules read in pairs
// (utf8_text.h): never between the two bytes of a Latin-1 letter, nor
// where a zero byte hides which bytes pair.
std::size_t find_utf8_cut(const char* data, std::size_t n, bool continues_line);

// Removes the zero bytes of data[0, n), keeping the order of the others;
// returns how many are left. The rules read across zero bytes as if they
// were not there.
std::size_t drop_zero_bytes(char* data, std::size_t n);

class PieceReader {
 public:
  // Lines in a piece at most: a piece of very short lines would otherwise
  // have progress lines many times its size.
  static constexpr std::size_t default_max_lines = std::size_t{1} << 14;

  // eager: a read that completes a line ends the piece, so that no line
  // waits for more input.
  // scratch: where words longer than a piece are held for an output that
  // cannot cut back (see LongWord).
  PieceReader(ByteSource& source, platform::ScratchSpace& scratch,
              std::size_t piece_size, std::size_t max_lines = default_max_lines,
              Encoding encoding = Encoding::latin1, bool eager = false);

  enum class Next {
    piece,      // the next piece
    long_word,  // the start of a word longer than a piece: see stream_word
    end,        // the end of the input, or a read error (failed())
  };

  // Fills piece with the next piece of at least piece_size bytes or
  // max_lines lines (unless the input ends first), and sets continues_line
  // and the number of newlines in it. The last line gets a newline if the
  // input lacks one. Where piece_size bytes hold no cut, they are the start
  // of one long word, which stream_word must then write.
  Next next(PieceBuffer& piece, bool& continues_line, std::size_t& lines);

  // Reads the rest of the long word whose start next() left in piece, and
  // writes its output to out as it goes, in memory that does not grow with
  // the word. What follows the word is kept for the next piece.
  StreamEnd stream_word(PieceBuffer& piece, ByteSink& out);

  bool failed() const { return failed_; }
  // Ends a read that waits for input; every later read fails.
  void interrupt() { source_.interrupt(); }

 private:
  // Reads until piece holds target bytes or the input ends, dropping the
  // zero bytes read if asked to.
  bool fill(PieceBuffer& piece, std::size_t target, bool drop_zeros);
  bool finish(PieceBuffer& piece);

  // Moves what follows cut to the carry, for the next piece.
  void cut_at(PieceBuffer& piece, std::size_t cut);
  std::size_t cut_of(const PieceBuffer& piece, bool continues_line) const;

  ByteSource& source_;
  platform::ScratchSpace& scratch_;
  std::size_t piece_size_;
  std::size_t max_lines_;
  Encoding encoding_;
  bool eager_;
  std::size_t target_;  // bytes to read a piece up to
  PieceBuffer carry_;   // bytes after the last cut, for the next piece
  bool continues_line_ = false;
  bool at_end_ = false;       // no piece is left
  bool source_done_ = false;  // the source has ended, or failed
  bool failed_ = false;
  bool line_open_ = false;    // the input so far does not end with a newline
  std::uint64_t offset_ = 0;  // bytes read from the source
};

}  // namespace uniform
