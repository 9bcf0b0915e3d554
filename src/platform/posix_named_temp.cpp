// POSIX implementation of named_temp.h: the handler may not allocate or
// lock, so the path is a fixed buffer, filled only while it is not armed
// and the ending signals are held on the one thread then running. Paths
// that do not fit could not be opened anyway (ENAMETOOLONG).
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/named_temp.h"

namespace uniform::platform {

namespace {

constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
    SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

char temp_for_signals[PATH_MAX];
std::atomic<bool> temp_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

sigset_t ending_signal_set() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int sig : ending_signals) ::sigaddset(&set, sig);
#ifdef SIGRTMIN
  // The real-time signals end the process too, unless handled.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) ::sigaddset(&set, sig);
#endif
  return set;
}

NamedTempChange::NamedTempChange() {
  const sigset_t set = ending_signal_set();
  ::pthread_sigmask(SIG_BLOCK, &set, &held_);
}

NamedTempChange::~NamedTempChange() {
  ::pthread_sigmask(SIG_SETMASK, &held_, nullptr);
}

bool NamedTempChange::fits(const std::string& path) {
  return path.size() < sizeof temp_for_signals;
}

void NamedTempChange::named(const std::string& path) {
  std::memcpy(temp_for_signals, path.c_str(), path.size() + 1);
  temp_armed.store(true);
}

void NamedTempChange::gone() { temp_armed.store(false); }

void remove_named_temp_at_end() {
  if (temp_armed.load()) ::unlink(temp_for_signals);
}

}  // namespace uniform::platform
