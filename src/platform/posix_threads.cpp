#include <pthread.h>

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
  pthread_t thread;
  const int error = ::pthread_create(&thread, &attr, &ThreadEntry::run, this);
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
