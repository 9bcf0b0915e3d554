#include "uniform.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "console.h"
#include "io/byte_writer.h"
#include "io/compression_sniffer.h"
#include "io/text_mode.h"
#include "io/utf8_sniffer.h"
#include "pieces/pipeline.h"
#include "platform/file_id.h"
#include "platform/input.h"
#include "platform/output.h"
#include "platform/standard_streams.h"
#include "platform/text_mode.h"

namespace uniform {

namespace {

constexpr std::string_view output_suffix = ".uniform";

// The files as the platform's text streams show them. The input is judged
// as the run reads it, on the way to the first piece: its signature as the
// file holds it, and whether it is UTF-8 after the text stream (a 0x1A
// ends what is read). Both look at less than a piece, so a warning comes
// before the first progress line.
StreamEnd run_files(ByteSource& input, ByteSink& output, ByteWriter& console,
                    ByteSink& warnings, std::string_view filename) {
  CompressionSniffer raw(input, [&](const Compression& format) {
    // One write of the whole line, as for the UTF-8 warning.
    const std::string line = compression_warning(filename, format);
    static_cast<void>(warnings.write(line.data(), line.size()));
  });
  if constexpr (platform::text_mode) {
    TextModeSource text_input(raw);
    Utf8Sniffer sniffed(text_input, warnings, utf8_warning(filename));
    TextModeSink text_output(output);
    return normalise_stream(sniffed, text_output, &console);
  } else {
    Utf8Sniffer sniffed(raw, warnings, utf8_warning(filename));
    return normalise_stream(sniffed, output, &console);
  }
}

int fail(ByteWriter& console, std::string_view what, std::string_view path,
         std::string_view detail = {}) {
  write_error_line(console, what, path, detail);
  console.flush();
  return exit_failure;
}

std::string_view stream_name(platform::StandardStream stream) {
  return stream == platform::StandardStream::output ? ": it is standard output"
                                                    : ": it is standard error";
}

// A run that would write into its own standard output or standard error
// is refused before any work. The line goes to the other of the two, so
// that the file is left as it was, and nowhere when both are that file.
int refuse(ByteWriter& console, ByteSink& warnings, std::string_view what,
           std::string_view path, platform::StandardStream stream,
           const platform::FileId& id) {
  const platform::StandardStream other =
      stream == platform::StandardStream::output
          ? platform::StandardStream::error
          : platform::StandardStream::output;
  if (platform::standard_stream_is(other, id)) return exit_failure;
  if (other == platform::StandardStream::output) {
    return fail(console, what, path, stream_name(stream));
  }
  ByteWriter line(warnings);
  return fail(line, what, path, stream_name(stream));
}

// Which standard stream, if any, is the regular file that id names.
std::optional<platform::StandardStream> stream_of(const platform::FileId& id) {
  for (const auto stream :
       {platform::StandardStream::output, platform::StandardStream::error}) {
    if (platform::standard_stream_is(stream, id)) return stream;
  }
  return std::nullopt;
}

int run(const char* filename, ByteWriter& console, ByteSink& warnings) {
  const auto input = platform::open_input(filename);
  if (!input) return fail(console, "can not open file", filename);
  if (const auto stream = stream_of(input->id())) {
    // Its own lines would be read back, or written over what is read.
    return refuse(console, warnings, "can not open file", filename, *stream,
                  input->id());
  }

  const std::string out_path = std::string(filename).append(output_suffix);
  platform::Created created = platform::create_output(out_path.c_str(), *input);
  if (created.status == platform::CreateStatus::is_input) {
    return fail(console, "can not create file", out_path,
                ": it is the input file");
  }
  if (created.status == platform::CreateStatus::is_standard_stream) {
    return refuse(console, warnings, "can not create file", out_path,
                  created.stream, created.in_place);
  }
  if (!created.output) return fail(console, "can not create file", out_path);

  switch (
      run_files(*input, created.output->sink(), console, warnings, filename)) {
    case StreamEnd::read_failed:
      return fail(console, "can not read file", filename);
    case StreamEnd::write_failed:
      return fail(console, "can not write file", out_path);
    case StreamEnd::complete:
      break;
  }
  if (!created.output->commit()) {
    return fail(console, "can not write file", out_path);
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
    console.write("\tERROR: not enough memory\n");
    console.flush();
    return exit_failure;
  }
}

}  // namespace uniform
