// What the POSIX halves of the platform files share: a handle as a file
// descriptor, a file's identity, and a write that retries until done.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/file_id.h"

namespace uniform::platform {

inline int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

inline FileId id_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino)};
}

inline bool write_all(int fd, const char* data, std::size_t n) {
  while (n != 0) {
    const ssize_t done = ::write(fd, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace uniform::platform
