// The plain loop for UTF-8 text, one line and one character at a time:
// the reference that the UTF-8 path is held to. A character U+0000 to
// U+00FF is the Latin-1 byte of that value; any other character, and any
// byte outside a well-formed sequence, is a separator kept byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace uniform {

// The normalised text, and in *lines the number of lines read.
std::string utf8_reference(std::string_view input,
                           std::uint64_t* lines = nullptr);

}  // namespace uniform
