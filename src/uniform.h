// One run of the normaliser: FILE in, FILE.uniform out.
#pragma once

#include <string>
#include <string_view>

#include "exit_status.h"
#include "io/byte_sink.h"
#include "io/compression_sniffer.h"

namespace uniform {

// Normalises the file at filename into filename + ".uniform", printing the
// progress and error lines to console, and to warnings the line that says
// the input looks like UTF-8 (utf8_warning) or compressed data
// (compression_warning), which changes nothing else of the run. Returns
// the process exit status.
int uniform(const char* filename, ByteSink& console, ByteSink& warnings);

// The line, newline and all, for an input at filename that looks like UTF-8.
std::string utf8_warning(std::string_view filename);

// The line, newline and all, for an input at filename that opens as data of
// the compressed format.
std::string compression_warning(std::string_view filename,
                                const Compression& format);

}  // namespace uniform
