// Win32 implementation of signals.h.
#include <windows.h>

#include "platform/named_temp.h"
#include "platform/signals.h"

namespace uniform::platform {

namespace {

// The console events that end a run (^C, ^Break, the console closed):
// each removes the named temporary output, then ends the process as
// Windows' own handler would.
BOOL WINAPI remove_temp_and_end(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
      event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  remove_named_temp_at_end();
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

void install_signal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ::SetConsoleCtrlHandler(remove_temp_and_end, TRUE);
}

}  // namespace uniform::platform
