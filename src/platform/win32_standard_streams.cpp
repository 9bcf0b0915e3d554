// Win32 implementation of standard_streams.h.
#include <windows.h>

#include <atomic>

#include "platform/standard_streams.h"
#include "platform/win32_calls.h"

namespace uniform::platform {

namespace {

// A standard stream: a failed write keeps its error code for the report,
// which may be made on another thread than the write.
class StandardSink final : public ByteSink {
 public:
  explicit StandardSink(DWORD which) : which_(which) {}
  bool write(const char* data, std::size_t n) override {
    // Asked anew each time: a closed standard output gives no handle, and
    // the write then fails like one to a closed console or pipe.
    const HANDLE h = ::GetStdHandle(which_);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
      if (n == 0) return true;
      error_.store(ERROR_INVALID_HANDLE);
      return false;
    }
    if (write_all(h, data, n)) return true;
    error_.store(::GetLastError());
    return false;
  }
  std::uint32_t error() const { return error_.load(); }

 private:
  DWORD which_;
  std::atomic<std::uint32_t> error_{0};
};

StandardSink standard_output_stream(STD_OUTPUT_HANDLE);
StandardSink standard_error_stream(STD_ERROR_HANDLE);

}  // namespace

ByteSink& standard_output() { return standard_output_stream; }

std::uint32_t standard_output_error() { return standard_output_stream.error(); }

bool is_broken_pipe(std::uint32_t code) {
  return code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA ||
         code == ERROR_PIPE_NOT_CONNECTED;
}

bool standard_stream_is(StandardStream stream, const FileId& input_id) {
  const HANDLE out = ::GetStdHandle(
      stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE ||
      ::GetFileType(out) != FILE_TYPE_DISK) {
    return false;
  }
  FileId id;
  DWORD attributes = 0;
  return disk_id(out, id, attributes) && id == input_id;
}

ByteSink& standard_error() { return standard_error_stream; }

}  // namespace uniform::platform
