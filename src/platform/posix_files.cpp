// POSIX implementation of the file calls.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files.h"

namespace uniform::platform {

namespace {

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

FileId id_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino)};
}

bool write_all(int fd, const char* data, std::size_t n) {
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

class StandardOutput final : public ByteSink {
 public:
  bool write(const char* data, std::size_t n) override {
    return write_all(STDOUT_FILENO, data, n);
  }
};

}  // namespace

InputFile::~InputFile() { ::close(fd_of(handle_)); }

long InputFile::read(char* data, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd_of(handle_), data, n);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return -1;
  }
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(fd_of(handle_));
}

bool OutputFile::write(const char* data, std::size_t n) {
  return write_all(fd_of(handle_), data, n);
}

bool OutputFile::close() {
  const int fd = fd_of(handle_);
  handle_ = -1;
  // After a failed close the descriptor is gone all the same: never retry.
  return ::close(fd) == 0;
}

std::unique_ptr<InputFile> open_input(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<InputFile>(fd, id_of(st), S_ISREG(st.st_mode));
}

Created create_output(const char* path, const InputFile& input) {
  // No O_TRUNC: the file is compared with the input before anything is lost.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return {};
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return {};
  }
  if (id_of(st) == input.id()) {
    ::close(fd);
    return {CreateStatus::is_input, nullptr};
  }
  // Only a file with something in it is truncated: truncating even an empty
  // one makes some file systems (ext4) flush it all when it is closed.
  if (S_ISREG(st.st_mode) && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return {};
  }
  return {CreateStatus::created, std::make_unique<OutputFile>(fd)};
}

ByteSink& standard_output() {
  static StandardOutput out;
  return out;
}

void prepare_process() {
  // A descriptor 0 to 2 that the caller left closed would be handed to the
  // first file opened, and progress lines written to standard output would
  // land in it: point any such descriptor at /dev/null first.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) {
        ::dup2(null, fd);
        ::close(null);
      }
    }
  }
  // A reader that goes away (uniform big.txt | head) must not end the run,
  // and a file size limit must be reported like a full disk.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace uniform::platform
