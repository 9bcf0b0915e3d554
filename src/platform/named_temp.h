// The named temporary output as a handler of an ending signal sees it: the
// one file that a process killed while writing its output would leave
// behind. Where the system gives a new file no name until it is whole
// (O_TMPFILE), there is none. The output (output.h) keeps this view in step
// with the file; a program's handlers (signals.h) read it.
#pragma once

#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

namespace uniform::platform {

// While it lives, the handlers are held off (on POSIX the ending signals
// are blocked on this thread, on Windows a lock that the handler takes is
// held), so that the file and the handlers' view of it change together: a
// file made and not yet named here, or moved into place and still named,
// must never meet a handler. Other threads do not exist then: the workers
// start after the output is created and have ended before it is committed
// or removed.
class NamedTempChange {
 public:
  NamedTempChange();
  ~NamedTempChange();
  NamedTempChange(const NamedTempChange&) = delete;
  NamedTempChange& operator=(const NamedTempChange&) = delete;

  // Whether the handlers' fixed buffer holds path. One that does not could
  // not be opened anyway.
  static bool fits(const std::string& path);
  // The file at path was made: a handler removes it.
  void named(const std::string& path);
  // It was removed or moved into place: a handler leaves it.
  void gone();

 private:
#ifndef _WIN32
  sigset_t held_;
#endif
};

// For a handler that ends the process next: removes the named temporary
// output, if there is one. Async-signal-safe on POSIX; on Windows it keeps
// the lock, so that no new file is named before the process has ended.
void remove_named_temp_at_end();

#ifndef _WIN32
// Every signal whose default action ends the process, those of faults
// included.
sigset_t ending_signal_set();
#endif

}  // namespace uniform::platform
