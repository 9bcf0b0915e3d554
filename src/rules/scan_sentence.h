// The word scanner: one sentence in, its normalised bytes out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "io/byte_writer.h"

namespace uniform {

// Writes sent word by word: each word as itself or as its label, each
// separator unchanged. sent holds no zero byte and ends with a separator
// that needs no context (the newline of a sentence, or the byte a piece is
// cut after); continues_line says that sent is not the start of its line,
// so a byte that is not a digit stands before position 0. word is scratch
// space, empty on entry and on return.
void scan_sentence(std::string_view sent, std::string& word, ByteWriter& out,
                   bool continues_line = false);

}  // namespace uniform
