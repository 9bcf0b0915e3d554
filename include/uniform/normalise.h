// Normalising Latin-1 text in memory, exactly as the uniform program
// normalises a file.
//
//   #include <uniform/normalise.h>
//
//   std::uint64_t lines = 0;
//   std::string out = uniform::normalise("Ver www.x.y ou 12:30.\n", &lines);
//   // out == "Ver SITE ou N\xDAMERO:N\xDAMERO.\n", lines == 1
//
// Link with the CMake target uniform::uniform (find_package(uniform)).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace uniform {

// Returns the bytes that `uniform FILE` writes to FILE.uniform when FILE
// holds latin1_text: each line is a sentence; words that contain "www",
// "ftp" or "http" become "SITE", other words with "@" become "E-MAIL", other
// words with a digit become "N\xDAMERO" (Latin-1); every other byte is kept,
// except zero bytes, which are dropped. A last line without a newline gets
// one, and an empty text gives an empty result.
//
// When sentences is not null, *sentences is set to the number of lines
// read: the number of "Sentence N" lines the program would print.
//
// No byte of input is an error. The call allocates memory for the result
// and throws std::bad_alloc when there is none; it keeps no state between
// calls, so it may be called from several threads at once.
std::string normalise(std::string_view latin1_text,
                      std::uint64_t* sentences = nullptr);

// The same for UTF-8 text, as `uniformcat --utf8` normalises it: each
// character U+0000 to U+00FF is read as the Latin-1 byte of that value, and
// every other character, and every byte that is not part of a well-formed
// UTF-8 sequence, is a separator kept byte for byte. Labels are UTF-8
// ("N\xC3\x9AMERO"). For any Latin-1 text T, normalise_utf8 of T in UTF-8
// is normalise(T) in UTF-8.
std::string normalise_utf8(std::string_view utf8_text,
                           std::uint64_t* sentences = nullptr);

}  // namespace uniform
