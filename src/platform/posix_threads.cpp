#include <pthread.h>
#include <signal.h>

#include <initializer_list>

#include "platform/threads.h"

namespace uniform::platform {

struct ThreadEntry {
  static void* run(void* thread) {
    static_cast<Thread*>(thread)->run();
    return nullptr;
  }
};

Thread::~Thread() { join(); }

bool Thread::start(void (*body)(void*), void* arg) {
  body_ = body;
  arg_ = arg;
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return false;
  ::pthread_attr_setstacksize(&attr, stack_size);
  // The worker starts with the signals sent to the process (^C, kill)
  // held, so that they reach the thread that called in, which may be
  // waiting in a read that the signal should interrupt. The signals that a
  // thread's own act raises (a broken pipe, a fault) stay as they were.
  sigset_t held, old;
  ::sigfillset(&held);
  for (int own : {SIGPIPE, SIGXFSZ, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
                  SIGSYS, SIGABRT}) {
    ::sigdelset(&held, own);
  }
  ::pthread_sigmask(SIG_BLOCK, &held, &old);
  pthread_t thread;
  const int error = ::pthread_create(&thread, &attr, &ThreadEntry::run, this);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::pthread_attr_destroy(&attr);
  if (error != 0) return false;
  handle_ = static_cast<std::uintptr_t>(thread);
  running_ = true;
  return true;
}

void Thread::join() {
  if (!running_) return;
  ::pthread_join(static_cast<pthread_t>(handle_), nullptr);
  running_ = false;
}

}  // namespace uniform::platform
