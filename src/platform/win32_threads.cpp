#include <process.h>
#include <windows.h>

#include "platform/threads.h"

namespace uniform::platform {

struct ThreadEntry {
  static unsigned __stdcall run(void* thread) {
    static_cast<Thread*>(thread)->run();
    return 0;
  }
};

Thread::~Thread() { join(); }

bool Thread::start(void (*body)(void*), void* arg) {
  body_ = body;
  arg_ = arg;
  // _beginthreadex rather than CreateThread: the C runtime sets up what it
  // keeps per thread.
  const std::uintptr_t h =
      ::_beginthreadex(nullptr, stack_size, &ThreadEntry::run, this,
                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (h == 0) return false;
  handle_ = h;
  running_ = true;
  return true;
}

void Thread::join() {
  if (!running_) return;
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  ::WaitForSingleObject(h, INFINITE);
  ::CloseHandle(h);
  running_ = false;
}

}  // namespace uniform::platform
