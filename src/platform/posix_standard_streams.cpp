// POSIX implementation of standard_streams.h.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/posix_calls.h"
#include "platform/standard_streams.h"

namespace uniform::platform {

namespace {

// A standard stream: a failed write keeps its errno for the report, which
// may be made on another thread than the write.
class StandardSink final : public ByteSink {
 public:
  explicit StandardSink(int fd) : fd_(fd) {}
  bool write(const char* data, std::size_t n) override {
    if (write_all(fd_, data, n)) return true;
    error_.store(static_cast<std::uint32_t>(errno));
    return false;
  }
  std::uint32_t error() const { return error_.load(); }

 private:
  int fd_;
  std::atomic<std::uint32_t> error_{0};
};

StandardSink standard_output_stream(STDOUT_FILENO);
StandardSink standard_error_stream(STDERR_FILENO);

}  // namespace

ByteSink& standard_output() { return standard_output_stream; }

std::uint32_t standard_output_error() { return standard_output_stream.error(); }

bool is_broken_pipe(std::uint32_t code) { return code == EPIPE; }

bool standard_stream_is(StandardStream stream, const FileId& id) {
  struct stat st;
  const int fd =
      stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && id_of(st) == id;
}

ByteSink& standard_error() { return standard_error_stream; }

}  // namespace uniform::platform
