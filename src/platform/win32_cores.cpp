/*
 * Counts the processors that this process may run on, never giving 0.
 */
#include <windows.h>

#include <bitset>
#include <thread>

#include "platform/cores.h"

namespace uniform::platform {

unsigned available_cores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) &&
      process != 0) {
    // One set bit per processor: a mask of 0xB gives 3.
    return static_cast<unsigned>(
        std::bitset<sizeof process * 8>(process).count());
  }
  const unsigned cores = std::thread::hardware_concurrency();
  // The library gives 0 when it cannot tell.
  return cores == 0 ? 1 : cores;
}

}  // namespace uniform::platform
