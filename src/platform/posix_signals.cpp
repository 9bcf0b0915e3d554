// POSIX implementation of signals.h.
#include <pthread.h>
#include <signal.h>

#include "platform/named_temp.h"
#include "platform/signals.h"

namespace uniform::platform {

namespace {

// Removes the named temporary output, then ends the process as it would
// have ended without a handler, so that the caller sees the signal.
void remove_temp_and_die(int sig) {
  remove_named_temp_at_end();
  ::signal(sig, SIG_DFL);
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

}  // namespace

void install_signal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = remove_temp_and_die;
  action.sa_mask = ending_signal_set();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (::sigismember(&action.sa_mask, sig) != 1) continue;
    struct sigaction old {};
    // A signal the caller ignores (nohup, a background job) stays ignored,
    // and a handler of the process's own (a sanitizer's) stays.
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) {
      continue;
    }
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace uniform::platform
