// POSIX implementation of input.h.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/input.h"
#include "platform/posix_calls.h"

namespace uniform::platform {

InputFile::InputFile(std::intptr_t handle, const InputInfo& info)
    : handle_(handle), info_(info) {
  // Only a stream can keep a read waiting; reads of a regular file go
  // straight to read() with no poll in between.
  int fds[2];
  if (!info_.regular && ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_ = fds[0];
    wake_write_ = fds[1];
  }
#ifdef F_SETPIPE_SZ
  // A pipe holds 64 KiB: the writer and this reader would take turns every
  // 64 KiB, each waking the other. A larger one lets both run; where the
  // system refuses, the pipe stays as it was.
  if (!info_.regular) {
    [[maybe_unused]] const int ignored =
        ::fcntl(fd_of(handle_), F_SETPIPE_SZ, 1 << 20);
  }
#endif
}

InputFile::~InputFile() {
  ::close(fd_of(handle_));
  if (wake_read_ >= 0) {
    ::close(fd_of(wake_read_));
    ::close(fd_of(wake_write_));
  }
}

long InputFile::read(char* data, std::size_t n) {
  const int fd = fd_of(handle_);
  for (;;) {
    if (interrupted_.load()) return -1;
    if (wake_read_ >= 0) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {fd_of(wake_read_), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR && !stopped_by_signal()) continue;
        return -1;
      }
      if (fds[1].revents != 0) return -1;
      // Data, the writer gone or an error: read() tells which.
    }
    const ssize_t got = ::read(fd, data, n);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) {
      error_ = static_cast<std::uint32_t>(errno);
      return -1;
    }
    if (stopped_by_signal()) return -1;
  }
}

bool InputFile::stopped_by_signal() {
  if (!on_signal_ || !on_signal_()) return false;
  interrupted_.store(true);
  return true;
}

void InputFile::interrupt() {
  interrupted_.store(true);
  if (wake_write_ >= 0) {
    // One byte wakes the reader for good; the pipe is never read, and a
    // full pipe already wakes it.
    [[maybe_unused]] const ssize_t ignored = ::write(fd_of(wake_write_), "", 1);
  }
}

namespace {

// The input that fd is open on; null, with errno set, for a directory.
std::unique_ptr<InputFile> input_of(int fd) {
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || S_ISDIR(st.st_mode)) {
    const int error = known ? EISDIR : errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  return std::make_unique<InputFile>(
      fd, InputInfo{id_of(st), S_ISREG(st.st_mode),
                    static_cast<unsigned>(st.st_mode & 0777),
                    static_cast<std::uint32_t>(st.st_uid),
                    static_cast<std::uint32_t>(st.st_gid)});
}

}  // namespace

std::unique_ptr<InputFile> open_input(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return input_of(fd);
}

std::unique_ptr<InputFile> open_standard_input() {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return input_of(fd);
}

}  // namespace uniform::platform
