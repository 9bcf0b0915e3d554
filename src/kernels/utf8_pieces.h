// UTF-8 pieces normalised by the Latin-1 kernels: the way for a kernel that
// does not read UTF-8 itself, and for the pieces that one declines. A piece
// is turned into the Latin-1 text that it stands for, in which each run of
// other characters and stray bytes becomes one placeholder separator; the
// kernel's output is then turned back, each placeholder into the bytes that it
// stood for. A run of separators acts as one, since no rule counts them or
// looks past the byte next to a word, so the placeholders change nothing.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "kernels/piece_buffer.h"
#include "kernels/kernel.h"

namespace uniform {

// What one worker keeps between pieces, so that pieces allocate nothing.
struct Utf8Scratch {
  struct Span {
    std::size_t begin;
    std::size_t size;
  };
  PieceBuffer without_zeros;   // the piece, where it held zero bytes
  PieceBuffer text;            // the Latin-1 text
  PieceBuffer normalised;      // the kernel's output
  std::vector<Span> kept;      // the bytes of each placeholder, in order
  std::size_t kept_bytes = 0;  // their sum
};

// The placeholder: a byte that every rule takes for a separator, and that
// is not looked for by any (unlike the space and the newline).
inline constexpr char utf8_placeholder = '\x01';

// The Latin-1 text of utf8 (which holds no zero byte) into scratch.text,
// and the bytes its placeholders stand for into scratch.kept.
void latin1_of_utf8(std::string_view utf8, Utf8Scratch& scratch);

// Appends latin1 (the Latin-1 text made from utf8, or its normalised form)
// to out as UTF-8, each placeholder as the bytes that it stands for.
void utf8_of_latin1(std::string_view latin1, std::string_view utf8,
                    const Utf8Scratch& scratch, PieceBuffer& out);

// Normalises a UTF-8 piece with kernel, appending the result to out: by
// the kernel's own UTF-8 function where it has one and does not decline
// the piece (as for a zero byte), else through the translation. The piece
// is cut as the Latin-1 rules cut, after a separator that is the same byte
// in both (see the reader's UTF-8 cut).
void normalise_utf8_piece(const Kernel& kernel, std::string_view piece,
                          bool continues_line, PieceBuffer& out,
                          Utf8Scratch& scratch);

}  // namespace uniform
