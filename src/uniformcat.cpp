#include "uniformcat.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "exit_status.h"
#include "io/byte_writer.h"
#include "io/compression_sniffer.h"
#include "io/text_mode.h"
#include "kernels/kernel.h"
#include "pieces/pipeline.h"
#include "platform/errors.h"
#include "platform/input.h"
#include "platform/standard_streams.h"
#include "platform/text_mode.h"

namespace uniform {

namespace {

constexpr std::string_view program = "uniformcat";

std::string usage_line(std::string_view name) {
  std::string line = "Usage: ";
  line.append(name).append(" [OPTION]... [FILE]...\n");
  return line;
}

constexpr std::string_view help_text =
    "Normalise each FILE, or standard input, to standard output: words that\n"
    "hold www, ftp or http become SITE, other words with @ become E-MAIL,\n"
    "other words with a digit become N\xC3\x9AMERO; every other byte is kept.\n"
    "The output of a FILE is exactly what 'uniform FILE' writes to\n"
    "FILE.uniform. With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "      --utf8           read and write UTF-8 instead of Latin-1\n"
    "      --line-buffered  write each line as soon as it is complete\n"
    "      --help           display this help and exit\n"
    "      --version        output version information and exit\n";

struct Options {
  bool utf8 = false;
  bool line_buffered = false;
  std::vector<const char*> files;
};

enum class Parsed { run, help, version, bad_option };

class Messages {
 public:
  explicit Messages(ByteSink& err) : err_(err) {}
  // "uniformcat: <parts...>\n", in one write so that lines from several
  // runs sharing a terminal do not mix.
  void line(std::initializer_list<std::string_view> parts) {
    std::string text(program);
    text.append(": ");
    for (std::string_view part : parts) text.append(part);
    text.push_back('\n');
    err_.write(text.data(), text.size());
  }
  void raw(std::string_view text) { err_.write(text.data(), text.size()); }

 private:
  ByteSink& err_;
};

Parsed parse(int argc, const char* const* argv, Options& options,
             std::string& bad) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      options.files.push_back(argv[i]);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--utf8") {
      options.utf8 = true;
    } else if (arg == "--line-buffered") {
      options.line_buffered = true;
    } else if (arg == "--help") {
      return Parsed::help;
    } else if (arg == "--version") {
      return Parsed::version;
    } else {
      bad = arg;
      return Parsed::bad_option;
    }
  }
  return Parsed::run;
}

// The line for an input that opens as compressed data: the pipe that
// gives its text to this same command.
std::string compression_warning(std::string_view shown, bool is_stdin,
                                bool utf8, const Compression& format) {
  std::string line(program);
  line.append(": warning: ");
  line.append(is_stdin ? std::string_view("standard input") : shown);
  line.append(" looks like ").append(format.format);
  line.append(" data; uniformcat reads text, not compressed data (use ");
  if (is_stdin) {
    line.append("... | ").append(format.decompressor);
  } else {
    line.append(format.decompressor).append(" ").append(shown);
  }
  line.append(" | uniformcat");
  if (utf8) line.append(" --utf8");
  line.append(")\n");
  return line;
}

// The input as the platform's text streams show it; out is one already.
StreamEnd run_stream(ByteSource& input, ByteSink& out,
                     const PipelineOptions& options) {
  if constexpr (platform::text_mode) {
    TextModeSource text_input(input);
    return run_pipeline(text_input, out, nullptr, options);
  } else {
    return run_pipeline(input, out, nullptr, options);
  }
}

enum class Outcome { done, input_failed, output_failed };

// After a write to standard output failed: as for cat, a reader that has
// gone is no error to report.
void report_write_error(Messages& messages) {
  const std::uint32_t error = platform::standard_output_error();
  if (error == 0) {
    // Standard output took every byte: what failed is the temporary file
    // that holds a word too long for memory.
    messages.line(
        {"write error: a word too long to hold in memory "
         "could not be kept in the temporary folder"});
  } else if (!platform::is_broken_pipe(error)) {
    messages.line({"write error: ", platform::error_text(error)});
  }
}

// Help or version text; a failed write is reported as any other.
int print(std::string_view text, ByteSink& out, Messages& messages) {
  if (out.write(text.data(), text.size())) return exit_ok;
  report_write_error(messages);
  return exit_failure;
}

// Normalises one input to out; a failure of the input is reported here.
Outcome cat_one(const char* name, ByteSink& out, const PipelineOptions& options,
                Messages& messages) {
  const std::string_view shown = name;
  const bool is_stdin = shown == "-";
  const auto input =
      is_stdin ? platform::open_standard_input() : platform::open_input(name);
  if (!input) {
    messages.line({shown, ": ", platform::error_text(platform::last_error())});
    return Outcome::input_failed;
  }
  if (platform::standard_stream_is(platform::StandardStream::output,
                                   input->id())) {
    // Its own output would be read back and grow the file without end.
    messages.line({shown, ": input file is output file"});
    return Outcome::input_failed;
  }
  // Judged on the bytes as the file holds them, before the text stream.
  CompressionSniffer sniffed(*input, [&](const Compression& format) {
    messages.raw(compression_warning(
        shown, is_stdin, options.encoding == Encoding::utf8, format));
  });
  switch (run_stream(sniffed, out, options)) {
    case StreamEnd::complete:
      return Outcome::done;
    case StreamEnd::write_failed:
      return Outcome::output_failed;
    case StreamEnd::read_failed:
      break;
  }
  const std::uint32_t error = input->error();
  messages.line({shown, ": ",
                 error != 0 ? platform::error_text(error)
                            : std::string_view("read error")});
  return Outcome::input_failed;
}

int run(const Options& options, ByteSink& out, Messages& messages) {
  PipelineOptions pipeline;
  if (options.utf8) pipeline.encoding = Encoding::utf8;
  if (options.line_buffered) {
    // A line must not wait for the next: one thread, and each read handed
    // on as soon as it holds the end of a line.
    pipeline.threads = 1;
    pipeline.line_buffered = true;
  }
  std::vector<const char*> files = options.files;
  if (files.empty()) files.push_back("-");
  int status = exit_ok;
  for (const char* name : files) {
    switch (cat_one(name, out, pipeline, messages)) {
      case Outcome::done:
        break;
      case Outcome::input_failed:
        status = exit_failure;
        break;
      case Outcome::output_failed:
        // Nothing more can be written: the rest is not read.
        report_write_error(messages);
        return exit_failure;
    }
  }
  return status;
}

}  // namespace

int uniformcat(int argc, const char* const* argv, ByteSink& out, ByteSink& err,
               std::string_view usage_name) {
  Messages messages(err);
  Options options;
  std::string bad;
  switch (parse(argc, argv, options, bad)) {
    case Parsed::help: {
      std::string text = usage_line(usage_name);
      text.append(help_text);
      return print(text, out, messages);
    }
    case Parsed::version: {
      // And the kernel that this processor gets, for a user who asks what
      // speed to expect.
      std::string version = "uniformcat (uniform) " UNIFORM_VERSION "\n";
      version.append("kernel: ").append(best_kernel().name);
      if (best_kernel().ways != nullptr) {
        version.append(" (").append(best_kernel().ways).append(")");
      }
      version.append("\n");
      return print(version, out, messages);
    }
    case Parsed::bad_option:
      messages.line({"unrecognized option '", bad, "'"});
      messages.raw(usage_line(usage_name));
      messages.raw("Try '" + std::string(usage_name) +
                   " --help' for more information.\n");
      return exit_failure;
    case Parsed::run:
      break;
  }
  try {
    return run(options, out, messages);
  } catch (const std::bad_alloc&) {
    messages.line({"not enough memory"});
    return exit_failure;
  }
}

}  // namespace uniform
