#include "uniform.h"

#include <string>

#include "byte_writer.h"
#include "console.h"
#include "pipeline.h"
#include "platform/files.h"
#include "text_mode.h"

namespace uniform {

namespace {

constexpr std::string_view output_suffix = ".uniform";

// The files as the platform's text streams show them.
StreamEnd run_files(ByteSource& input, ByteSink& output, ByteWriter& console) {
  if constexpr (platform::text_mode) {
    TextModeSource text_input(input);
    TextModeSink text_output(output);
    return normalise_stream(text_input, text_output, &console);
  } else {
    return normalise_stream(input, output, &console);
  }
}

int fail(ByteWriter& console, std::string_view what, std::string_view path,
         std::string_view detail = {}) {
  write_error_line(console, what, path, detail);
  console.flush();
  return exit_failure;
}

}  // namespace

int uniform(const char* filename, ByteSink& console_sink) {
  ByteWriter console(console_sink, std::size_t{1} << 16);
  const auto input = platform::open_input(filename);
  if (!input) return fail(console, "can not open file", filename);

  const std::string out_path = std::string(filename).append(output_suffix);
  const platform::Created created =
      platform::create_output(out_path.c_str(), *input);
  if (created.status == platform::CreateStatus::is_input) {
    return fail(console, "can not create file", out_path,
                ": it is the input file");
  }
  if (!created.file) return fail(console, "can not create file", out_path);

  switch (run_files(*input, *created.file, console)) {
    case StreamEnd::read_failed:
      return fail(console, "can not read file", filename);
    case StreamEnd::write_failed:
      return fail(console, "can not write file", out_path);
    case StreamEnd::complete:
      break;
  }
  if (!created.file->close()) {
    return fail(console, "can not write file", out_path);
  }
  console.flush();
  return exit_ok;
}

}  // namespace uniform
