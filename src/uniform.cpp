#include "uniform.h"

#include <new>
#include <string>
#include <string_view>

#include "console.h"
#include "io/byte_writer.h"
#include "io/compression_sniffer.h"
#include "library/file_messages.h"
#include "library/normalise_file.h"
#include "platform/standard_streams.h"
#include "uniform/normalise.h"

namespace uniform {

namespace {

int fail(ByteWriter& console, std::string_view failed, std::string_view path,
         std::string_view reason) {
  write_error_line(console, failed, path, reason);
  console.flush();
  return exit_failure;
}

int fail(ByteWriter& console, const FileError& error) {
  const library::StepMessage message = library::message_of(error.step());
  return fail(console, message.failed, error.path(), message.reason);
}

// The line goes to the other of the two standard streams, so that the file
// is left as it was, and nowhere when both are that file.
int refuse(ByteWriter& console, ByteSink& warnings,
           const library::OnStandardStream& error) {
  if (error.other_too()) return exit_failure;
  const std::string_view failed = library::message_of(error.step()).failed;
  const std::string_view reason = library::reason_of(error.stream());
  if (error.stream() == platform::StandardStream::error) {
    return fail(console, failed, error.path(), reason);
  }
  ByteWriter line(warnings);
  return fail(line, failed, error.path(), reason);
}

int run(const char* filename, ByteWriter& console, ByteSink& warnings) {
  const library::FileReport report{console, warnings, utf8_warning(filename),
                                   [&](const Compression& format) {
                                     return compression_warning(filename,
                                                                format);
                                   }};
  try {
    library::normalise_file(filename, {}, {}, &report);
  } catch (const library::OnStandardStream& error) {
    return refuse(console, warnings, error);
  } catch (const FileError& error) {
    return fail(console, error);
  }
  console.flush();
  return exit_ok;
}

}  // namespace

std::string utf8_warning(std::string_view filename) {
  // The conversion is one that cannot stop short unseen: //TRANSLIT writes
  // what Latin-1 lacks as near as it can ("EUR" for the euro sign) rather
  // than ending there, and && runs uniform only on a whole conversion.
  std::string line = "uniform: warning: ";
  line.append(filename);
  line.append(
      " looks like UTF-8 text; uniform reads Latin-1 (use uniformcat "
      "--utf8 ");
  line.append(filename);
  line.append(", or iconv -f UTF-8 -t LATIN1//TRANSLIT ");
  line.append(filename).append(" > ").append(filename);
  line.append(".latin1 && uniform ").append(filename).append(".latin1)\n");
  return line;
}

std::string compression_warning(std::string_view filename,
                                const Compression& format) {
  std::string line = "uniform: warning: ";
  line.append(filename);
  line.append(" looks like ").append(format.format);
  line.append(" data; uniform reads text, not compressed data (use ");
  line.append(format.decompressor).append(" ").append(filename);
  line.append(" | uniformcat)\n");
  return line;
}

int uniform(const char* filename, ByteSink& console_sink, ByteSink& warnings) {
  ByteWriter console(console_sink, std::size_t{1} << 16);
  try {
    return run(filename, console, warnings);
  } catch (const std::bad_alloc&) {
    // Caught here, once the output has been removed on the way out and the
    // memory of the run is free again for the line.
    write_error_line(console, memory_error);
    console.flush();
    return exit_failure;
  }
}

}  // namespace uniform
