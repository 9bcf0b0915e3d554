// One kernel held to the plain scanner on one piece: what the kernel tests
// and the fuzzers all check, so that each says it once.
#pragma once

#include <string>
#include <string_view>

#include "kernels/kernel.h"

namespace uniform {

// The kernel's output for a Latin-1 piece, and the number of its newlines
// (which the progress lines go by), against plain::normalise_piece. Empty
// when they agree, else what differs.
std::string latin1_piece_mismatch(const Kernel& kernel, std::string_view piece,
                                  bool continues_line);

// The same for a UTF-8 piece: normalise_utf8_piece with the kernel, and the
// kernel's own UTF-8 function where it has one, which may decline only a
// piece that holds a zero byte. Both are held to the Latin-1 translation
// through the reference kernel, and that, from a line's start, to the
// plain UTF-8 loop.
std::string utf8_piece_mismatch(const Kernel& kernel, std::string_view piece,
                                bool continues_line);

// For the fuzzers: ends the run, the mismatch shown, unless it is empty.
void abort_on_mismatch(const std::string& mismatch);

}  // namespace uniform
