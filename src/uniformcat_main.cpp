// uniformcat [OPTION]... [FILE]...: normalises files or standard input to
// standard output.
#include "io/text_mode.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/text_mode.h"
#include "uniformcat.h"

int main(int argc, char** argv) {
  namespace platform = uniform::platform;
  // A reader that has gone (uniformcat big.txt | head) ends the run
  // quietly, as it ends cat: nothing of the user's is lost with it. The
  // standard streams are its data: a closed one is an error, as for cat.
  platform::prepare_process(platform::BrokenPipe::ends_run,
                            platform::ClosedStreams::fail);
  platform::install_signal_handlers();
  if constexpr (platform::text_mode) {
    // Standard output and standard error are text streams too.
    uniform::TextModeSink out(platform::standard_output());
    uniform::TextModeSink err(platform::standard_error());
    return uniform::uniformcat(argc, argv, out, err);
  } else {
    return uniform::uniformcat(argc, argv, platform::standard_output(),
                               platform::standard_error());
  }
}
