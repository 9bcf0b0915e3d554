// One run of the normaliser: FILE in, FILE.uniform out.
#pragma once

#include <string>
#include <string_view>

#include "exit_status.h"
#include "io/byte_sink.h"

namespace uniform {

// Normalises the file at filename into filename + ".uniform", printing the
// progress and error lines to console, and to warnings the one line that
// says the input looks like UTF-8 (utf8_warning), which changes nothing
// else of the run. Returns the process exit status.
int uniform(const char* filename, ByteSink& console, ByteSink& warnings);

// The line, newline and all, for an input at filename that looks like UTF-8.
std::string utf8_warning(std::string_view filename);

}  // namespace uniform
