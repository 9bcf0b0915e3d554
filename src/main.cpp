// uniform FILE: writes FILE.uniform with sites, e-mails and numbers replaced.
#include "byte_writer.h"
#include "platform/files.h"
#include "text_mode.h"
#include "uniform.h"

int main(int argc, char** argv) {
  uniform::platform::prepare_process();
  uniform::ByteSink& raw_console = uniform::platform::standard_output();
  // Standard output is a text stream too: its lines end as the system's do.
  uniform::TextModeSink text_console(raw_console);
  uniform::ByteSink& console =
      uniform::platform::text_mode ? text_console : raw_console;
  if (argc < 2) {
    uniform::ByteWriter out(console);
    out.write("\tERROR: no input file given (usage: uniform FILE)\n");
    out.flush();
    return uniform::exit_failure;
  }
  return uniform::uniform(argv[1], console);
}
