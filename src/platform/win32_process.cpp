#include <windows.h>

#include "platform/process.h"

// Taken by the mingw-w64 start-up code instead of the runtime's own
// default: the command line is split into arguments, and an argument that
// holds * or ? reaches main as it was typed, never as the names it matches.
extern "C" {
int _dowildcard = 0;
}

namespace uniform::platform {

void prepare_process(BrokenPipe /*broken_pipe*/, ClosedStreams /*closed*/) {
  // A path on a drive with no medium must fail like any other, not stop
  // the run with a dialog box that a console user may never see.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // A standard output handle that the parent left invalid could later be
  // given to one of our files, and progress lines would land in it: drop
  // it, so that those writes fail instead.
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE &&
      ::GetFileType(out) == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
    ::SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  }
  // Writes to a closed console or to a pipe whose reader has gone fail
  // with an error code; Windows sends no signal that would end the run.
}

}  // namespace uniform::platform
