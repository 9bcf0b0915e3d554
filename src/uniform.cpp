#include "uniform.h"

#include <cstdint>
#include <string>

#include "byte_writer.h"
#include "console.h"
#include "platform/files.h"
#include "sentence_loop.h"

namespace uniform {

namespace {

constexpr std::string_view output_suffix = ".uniform";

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

  std::uint64_t sentences = 0;
  switch (sentence_loop(*input, *created.file, console, sentences)) {
    case LoopEnd::read_failed:
      return fail(console, "can not read file", filename);
    case LoopEnd::write_failed:
      return fail(console, "can not write file", out_path);
    case LoopEnd::complete:
      break;
  }
  if (!created.file->close()) {
    return fail(console, "can not write file", out_path);
  }
  console.flush();
  return exit_ok;
}

}  // namespace uniform
