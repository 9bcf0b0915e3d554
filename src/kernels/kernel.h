// A kernel normalises one piece of the input held in memory.
//
// A piece is a stretch of the input that ends just after a byte that is a
// separator whatever its neighbours, such as a space or a newline, so that
// no word and no rule spans two pieces. continues_line says that the piece
// starts inside a line.
//
// Every kernel must write exactly what the reference kernel writes. The fast
// ones may decline a piece (done false, having written garbage to out past
// its size on entry); the caller then hands that piece to the reference.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "io/piece_buffer.h"

namespace uniform {

struct PieceResult {
  bool done = false;
  std::uint64_t lines = 0;  // newline bytes in the piece
};

struct Kernel {
  const char* name;
  PieceResult (*normalise)(std::string_view piece, bool continues_line,
                           PieceBuffer& out);
};

// The plain scanner, one sentence at a time: never declines.
extern const Kernel reference_kernel;

// The kernels that this processor can run, the reference first.
std::span<const Kernel* const> available_kernels();

// The fastest of them, chosen once.
const Kernel& best_kernel();

// The kernel of that name, if this processor runs it; null otherwise.
const Kernel* find_kernel(std::string_view name);

// Normalises a piece with kernel, falling back to the reference when the
// kernel declines it. Returns the piece's newline count.
std::uint64_t normalise_piece(const Kernel& kernel, std::string_view piece,
                              bool continues_line, PieceBuffer& out);

}  // namespace uniform
