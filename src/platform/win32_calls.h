// What the Win32 halves of the platform files share: a handle as the
// system's HANDLE, a file's identity, a write that goes on until done, and
// names that no other run picks. Paths are narrow strings in the system's
// ANSI code page, passed to the -A calls as they stand.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_id.h"

namespace uniform::platform {

inline HANDLE handle_of(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

inline std::intptr_t value_of(HANDLE handle) {
  return reinterpret_cast<std::intptr_t>(handle);
}

inline const std::intptr_t closed = value_of(INVALID_HANDLE_VALUE);

// One Win32 call moves at most a DWORD of bytes; keep well below it.
inline constexpr std::size_t max_transfer = std::size_t{1} << 30;

// The volume and file index of a file on disk; an id with no such file
// (a pipe, the console, a device) is marked with a device value that no
// 32-bit volume serial number can take.
inline bool disk_id(HANDLE h, FileId& id, DWORD& attributes) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return false;
  id = {info.dwVolumeSerialNumber,
        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  attributes = info.dwFileAttributes;
  return true;
}

inline bool write_all(HANDLE h, const char* data, std::size_t n) {
  while (n != 0) {
    const DWORD chunk = static_cast<DWORD>(n < max_transfer ? n : max_transfer);
    DWORD done = 0;
    // A write that moves nothing would loop for ever: count it as failed.
    if (!::WriteFile(h, data, chunk, &done, nullptr) || done == 0) {
      return false;
    }
    data += done;
    n -= done;
  }
  return true;
}

// Letters for a name that no other run picks at the same time; CREATE_NEW
// catches a clash all the same.
inline std::string random_suffix() {
  static constexpr char letters[] =
      "abcdefghijklmnopqrstuvwxyz0123456789";  // names ignore case
  static std::uint64_t counter = 0;
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  std::uint64_t x = static_cast<std::uint64_t>(now.QuadPart) ^
                    (std::uint64_t{::GetCurrentProcessId()} << 32) ^
                    (++counter * 0x9E3779B97F4A7C15u);
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9u;
    suffix += letters[(x >> 56) % (sizeof letters - 1)];
  }
  return suffix;
}

}  // namespace uniform::platform
