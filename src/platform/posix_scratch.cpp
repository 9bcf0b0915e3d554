// POSIX implementation of scratch.h.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix_calls.h"
#include "platform/scratch.h"

namespace uniform::platform {

namespace {

class TemporaryScratch final : public ScratchFile {
 public:
  explicit TemporaryScratch(int fd) : fd_(fd) {}
  ~TemporaryScratch() override { ::close(fd_); }
  TemporaryScratch(const TemporaryScratch&) = delete;
  TemporaryScratch& operator=(const TemporaryScratch&) = delete;

  bool write(const char* data, std::size_t n) override {
    return write_all(fd_, data, n);
  }
  bool rewind() override { return ::lseek(fd_, 0, SEEK_SET) == 0; }
  long read(char* data, std::size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd_, data, n);
      if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
  }

 private:
  int fd_;
};

class TemporaryFolder final : public ScratchSpace {
 public:
  std::unique_ptr<ScratchFile> create() override {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') folder = "/tmp";
#ifdef O_TMPFILE
    // No name at any moment, where the file system allows it.
    const int unnamed = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) return std::make_unique<TemporaryScratch>(unnamed);
#endif
    std::string path = std::string(folder) + "/uniform.XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Unlinked at once: from here on nothing is left behind, whether the
    // run ends well, fails or is killed. Only a signal that comes between
    // the two calls leaves an empty file.
    if (::unlink(path.c_str()) != 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return nullptr;
    }
    return std::make_unique<TemporaryScratch>(fd);
  }
};

}  // namespace

ScratchSpace& temporary_folder() {
  static TemporaryFolder folder;
  return folder;
}

}  // namespace uniform::platform
