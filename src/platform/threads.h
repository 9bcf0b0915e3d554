// Threads for the workers, started in a way that can fail without ending
// the process: std::thread throws when the system has no thread to give,
// and its default stack (8 MiB here) would take most of a small
// address-space limit on a machine with many cores.
#pragma once

#include <cstdint>

namespace uniform::platform {

class Thread {
 public:
  friend struct ThreadEntry;

  // Enough for the kernels and the plain scanner, whose buffers are all on
  // the heap, with room to spare for sanitizer builds.
  static constexpr std::uint32_t stack_size = std::uint32_t{1} << 20;

  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();  // joins a thread that is still running

  // Runs body(arg) on a new thread; false when none can be started (a
  // limit on processes or threads, or no memory for its stack).
  bool start(void (*body)(void*), void* arg);
  void join();

 private:
  void run() { body_(arg_); }

  void (*body_)(void*) = nullptr;
  void* arg_ = nullptr;
  std::uintptr_t handle_ = 0;
  bool running_ = false;
};

}  // namespace uniform::platform
