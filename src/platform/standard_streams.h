// Standard output and standard error, unbuffered, and what file each is.
#pragma once

#include <cstdint>
#include <optional>

#include "io/byte_sink.h"
#include "platform/file_id.h"

namespace uniform::platform {

enum class StandardStream { output, error };

// Whether the standard stream is a regular file, and the one that id names.
bool standard_stream_is(StandardStream stream, const FileId& id);

// Which standard stream, standard output first, the regular file that id
// names is, if any.
inline std::optional<StandardStream> standard_stream_of(const FileId& id) {
  for (const auto stream : {StandardStream::output, StandardStream::error}) {
    if (standard_stream_is(stream, id)) return stream;
  }
  return std::nullopt;
}

// The standard stream that is not stream.
inline StandardStream other_than(StandardStream stream) {
  return stream == StandardStream::output ? StandardStream::error
                                          : StandardStream::output;
}

// Standard output, unbuffered: a failed write (closed or broken) is reported
// to the caller and never ends the process, unless the process set-up
// (process.h) let a broken pipe end it.
ByteSink& standard_output();
// The system's code for standard output's last failed write, from
// whichever thread wrote.
std::uint32_t standard_output_error();
// Whether code says that the reader of a pipe has gone.
bool is_broken_pipe(std::uint32_t code);

// Standard error, unbuffered, for warnings and the errors of a filter.
ByteSink& standard_error();

}  // namespace uniform::platform
