// Cuts the input stream into pieces that can be normalised independently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/byte_source.h"
#include "io/stream_end.h"
#include "kernels/piece_buffer.h"
#include "pieces/newline_count.h"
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

// How far the joining bytes of a word run in p[0, n): every byte of the
// word before p[0] has been seen, and before is the last of them (a space
// when there is none, since a word never starts after a digit).
struct WordRun {
  std::size_t joined = 0;  // p[0, joined) join the word
  bool ended = false;      // p[joined] is the separator that ends it
};

// at_end says that the line ends after p[n - 1]: the last byte's rule,
// which looks at the byte after it (',' and '.'), then reads a newline
// there. Otherwise a last byte that needs the byte after it is left
// undecided, outside the run.
WordRun run_of_word(const char* p, std::size_t n, char before, bool at_end);

// The same in UTF-8 text, where a byte above 0x7F joins only as half of a
// Latin-1 letter (rules/utf8_text.h); a lead byte at the end is left
// undecided unless at_end.
WordRun run_of_utf8_word(const char* p, std::size_t n, char before,
                         bool at_end);

class PieceReader {
 public:
  // Lines in a piece at most: a piece of very short lines would otherwise
  // have progress lines many times its size.
  static constexpr std::size_t default_max_lines = std::size_t{1} << 14;

  // eager: a read that completes a line ends the piece, so that no line
  // waits for more input.
  PieceReader(ByteSource& source, std::size_t piece_size,
              std::size_t max_lines = default_max_lines,
              Encoding encoding = Encoding::latin1, bool eager = false);

  enum class Next {
    piece,      // the next piece
    long_word,  // the start of a word longer than a piece: see next_run
    end,        // the end of the input, or a read error (failed())
  };

  // A run of a long word's bytes, in the piece.
  struct LongWordRun {
    std::string_view joined;  // the word's next bytes, all of which join it
    bool last = false;        // the word ends after them
    // With the last run: the separator after the word that a piece would
    // misread if it started there (a colon after a digit), which goes out
    // as it is, after the word.
    std::string_view after;
  };

  // Fills piece with the next piece of at least piece_size bytes or
  // max_lines lines (unless the input ends first), and sets continues_line
  // and the number of newlines in it. The last line gets a newline if the
  // input lacks one. Where piece_size bytes hold no cut, they are the start
  // of one long word, which next_run must then read to its end.
  Next next(PieceBuffer& piece, bool& continues_line, std::size_t& lines);

  // The next run of the long word whose start next() left in piece, read
  // on in piece a read at a time, so that memory does not grow with the
  // word; valid until the next call. After the last run, what follows the
  // word is kept for the next piece. read_failed when the input fails.
  StreamEnd next_run(PieceBuffer& piece, LongWordRun& run);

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

  // A long word being read in runs.
  struct WordState {
    bool going = false;     // a run has been given, and more are to come
    std::size_t given = 0;  // bytes of the piece the last run gave
    char before = ' ';      // the word's last byte given
    bool at_end = false;    // the input has ended
  };

  ByteSource& source_;
  std::size_t piece_size_;
  std::size_t max_lines_;
  Encoding encoding_;
  bool eager_;
  std::size_t target_;  // bytes to read a piece up to
  PieceBuffer carry_;   // bytes after the last cut, for the next piece
  WordState word_;
  bool continues_line_ = false;
  bool at_end_ = false;       // no piece is left
  bool source_done_ = false;  // the source has ended, or failed
  bool failed_ = false;
  bool line_open_ = false;    // the input so far does not end with a newline
  std::uint64_t offset_ = 0;  // bytes read from the source
};

}  // namespace uniform
