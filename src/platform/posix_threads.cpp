#include <pthread.h>
#include <signal.h>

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
  // The worker starts with every signal held, so that a signal meant for
  // the process (^C) reaches the thread that called in, which may be
  // waiting in a read that the signal should interrupt.
  sigset_t all, old;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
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
