// uniform FILE: writes FILE.uniform with sites, e-mails and numbers replaced.
#include "console.h"
#include "io/byte_writer.h"
#include "io/text_mode.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/text_mode.h"
#include "uniform.h"

namespace {

int run(int argc, char** argv, uniform::ByteSink& console,
        uniform::ByteSink& warnings) {
  if (argc < 2) {
    uniform::ByteWriter out(console);
    uniform::write_error_line(out, uniform::no_input_error);
    out.flush();
    return uniform::exit_failure;
  }
  return uniform::uniform(argv[1], console, warnings);
}

}  // namespace

int main(int argc, char** argv) {
  uniform::platform::prepare_process();
  // After prepare_process, whose ignored signals then stay ignored.
  uniform::platform::install_signal_handlers();
  uniform::ByteSink& console = uniform::platform::standard_output();
  uniform::ByteSink& warnings = uniform::platform::standard_error();
  if constexpr (uniform::platform::text_mode) {
    // Standard output and standard error are text streams too: their lines
    // end as the system's.
    uniform::TextModeSink text_console(console);
    uniform::TextModeSink text_warnings(warnings);
    return run(argc, argv, text_console, text_warnings);
  } else {
    return run(argc, argv, console, warnings);
  }
}
