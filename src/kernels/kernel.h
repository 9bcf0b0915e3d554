// A kernel normalises one piece of the input held in memory.
//
// A piece is a stretch of the input that ends just after a byte that is a
// separator whatever its neighbours, such as a space or a newline, so that
// no word and no rule spans two pieces. continues_line says that the piece
// starts inside a line.
//
// Every kernel must write exactly what the reference kernel writes. The fast
// ones may decline a piece (returning false, having written garbage to out
// past its size on entry); the caller then hands that piece to the
// reference. Lines are not a kernel's business: the reader counts them as it
// cuts the pieces, and no label holds a newline.
#pragma once

#include <span>
#include <string_view>

#include "kernels/piece_buffer.h"

namespace uniform {

struct Kernel {
  const char* name;
  // Appends the piece's output to out; false when declined.
  bool (*normalise)(std::string_view piece, bool continues_line,
                    PieceBuffer& out);
  // The same for a piece of UTF-8 text (rules/utf8_text.h), read as it
  // stands; null for a kernel that only reads Latin-1, whose UTF-8 pieces
  // go through a Latin-1 translation (see kernels/utf8_pieces.h), as do
  // the pieces that this declines.
  bool (*normalise_utf8)(std::string_view piece, bool continues_line,
                         PieceBuffer& out);
  // How it chooses between ways of its own for each piece, in words for
  // --version; null for a kernel of one way.
  const char* ways = nullptr;
};

// The plain scanner, one sentence at a time: never declines.
extern const Kernel reference_kernel;

// The kernels that this processor can run, the reference first.
std::span<const Kernel* const> available_kernels();

// The fastest of them, chosen once.
const Kernel& best_kernel();

// Every kernel built into the program, in the same order, whether or not
// this processor runs it: what the tests go through, a kernel at a time.
std::span<const Kernel* const> built_kernels();

// Whether this processor has what kernel needs.
bool runs_here(const Kernel& kernel);

// Normalises a piece with kernel, falling back to the reference when the
// kernel declines it.
void normalise_piece(const Kernel& kernel, std::string_view piece,
                     bool continues_line, PieceBuffer& out);

}  // namespace uniform
