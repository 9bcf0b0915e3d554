#include "uniform.h"

#include <cstdint>
#include <string>

#include "byte_reader.h"
#include "byte_writer.h"
#include "console.h"
#include "platform/files.h"
#include "read_sentence.h"
#include "scan_sentence.h"
#include "text_mode.h"

namespace uniform {

namespace {

constexpr std::string_view output_suffix = ".uniform";

enum class LoopEnd { complete, read_failed, write_failed };

// Reads the input one sentence at a time, prints its number, and writes it
// normalised, until the end of the input or the first failure.
LoopEnd sentence_loop(ByteSource& input, ByteSink& output,
                      ByteWriter& console) {
  ByteReader in(input);
  ByteWriter out(output);
  std::string sent;
  std::string word;
  std::uint64_t counter = 0;
  int ch = in.get();
  while (ch != ByteReader::end) {
    read_sentence(in, ch, sent);
    // A line cut short by a read error is not passed off as a sentence.
    if (in.failed()) return LoopEnd::read_failed;
    write_sentence_line(console, ++counter);
    word.clear();
    scan_sentence(sent, word, out);
    if (out.failed()) return LoopEnd::write_failed;
    ch = in.get();
  }
  if (in.failed()) return LoopEnd::read_failed;
  return out.flush() ? LoopEnd::complete : LoopEnd::write_failed;
}

// The sentence loop over the files as the platform's text streams show them.
LoopEnd run_files(ByteSource& input, ByteSink& output, ByteWriter& console) {
  if constexpr (platform::text_mode) {
    TextModeSource text_input(input);
    TextModeSink text_output(output);
    return sentence_loop(text_input, text_output, console);
  } else {
    return sentence_loop(input, output, console);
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
