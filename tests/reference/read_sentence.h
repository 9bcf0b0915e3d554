// Reads one line of the input as a sentence.
#pragma once

#include <string>

#include "reference/byte_reader.h"

namespace uniform {

// On entry ch holds the line's first byte (not the end). Fills sent with the
// line's bytes up to its newline or the end of the input, zero bytes
// dropped, then one newline. On return ch holds the newline or end.
void read_sentence(ByteReader& in, int& ch, std::string& sent);

}  // namespace uniform
